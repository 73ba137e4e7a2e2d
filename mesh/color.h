// Colour: three floats in nominal 0..1, stored like a Vec3.
#pragma once

#include "mesh/vec.h"

class Color : public Vec3 {
public:
    Color() = default;
    Color(float r, float g, float b) : Vec3(r, g, b) {}
    Color(double r, double g, double b) : Vec3(r, g, b) {}
    explicit Color(const Vec3 &c) : Vec3(c) {}

    // Byte channels scale by the float nearest 1/255 (not a division), so 127
    // gives 0.49803925; nothing is clamped, 510 gives 2.
    Color(int r, int g, int b)
    {
        const float k = 0.003921569f;
        v[0] = float(r) * k;
        v[1] = float(g) * k;
        v[2] = float(b) * k;
    }
    explicit Color(const unsigned char *c) : Color(int(c[0]), int(c[1]), int(c[2])) {}
};

static_assert(sizeof(Color) == 12, "Color must be three packed floats");
