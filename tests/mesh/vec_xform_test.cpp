// Math types and the transform file.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "mesh/color.h"
#include "mesh/xform.h"
#include "support/test_support.h"

namespace {

// With a tolerance of 0 the check is an exact comparison, which callers use when no rounding is
// expected; the default 1e-6 absorbs the error of sines and cosines.
void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

TEST(Vec3, NormalizeTurnsZeroIntoXAxisAndScalesOthers)
{
    Vec3 z;
    // normalize changes its argument in place and also returns the result, so both z and r are
    // checked.
    Vec3 r = normalize(z);
    expect_vec(z, 1, 0, 0, 0);
    expect_vec(r, 1, 0, 0, 0);
    Vec3 d(0.0f, 0.0f, -2.0f);
    normalize(d);
    expect_vec(d, 0, 0, -1, 0);
    // A NaN length is not zero, so this vector must stay NaN and not turn into the x axis.
    Vec3 n(NAN, 0.0f, 0.0f);
    normalize(n);
    EXPECT_TRUE(std::isnan(n[0]));
}

TEST(Vec3, BasicOperations)
{
    // The normal is not of unit length: it is half the cross product, so its length is the
    // triangle's area, here 1 * 1 / 2 = 0.5.
    expect_vec(triangle_normal(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 0.5f, 0);
    EXPECT_EQ(sign(0.0f), 1.0f);
    EXPECT_EQ(sign(-0.5f), -1.0f);
    EXPECT_EQ(sign(NAN), 1.0f);
    EXPECT_TRUE(is_zero(Vec3()));
    EXPECT_FALSE(is_zero(Vec3(NAN, 0.0f, 0.0f)));
    EXPECT_EQ(Vec3(1, 2, 4).sum(), 7.0f);
    EXPECT_EQ(square(3u), 9u);
    expect_vec(Vec3(3, 6, 9) / 3.0f, 1, 2, 3, 0);
    expect_vec(cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 1, 0);
    EXPECT_EQ(squared_distance(Vec3(1, 1, 1), Vec3(2, 3, 4)), 14.0f);
    Vec3 a(1, 5, 3);
    // Only the z component is lowered. The NaN in y must not replace the 5, nor may the larger 2
    // replace the 1.
    a.min_in_place(Vec3(2.0f, NAN, 0.0f));
    expect_vec(a, 1, 5, 0, 0);
}

TEST(Vec3, DotRoundsAfterEveryAddition)
{
    // 1e8 + 1 rounds back to 1e8 in float before the -1e8 is added.
    Vec3 a(1e8f, 1.0f, -1e8f), b(1, 1, 1);
    // Summing in double would keep the 1 and give 1, so an exact 0 shows that float precision is
    // used throughout.
    EXPECT_EQ(dot(a, b), 0.0f);
}

TEST(Color, ByteChannelsUseTheFloatConstant)
{
    Color white(255, 255, 255);
    expect_vec(white, 1, 1, 1, 0);
    Color c(127, 0, 254);
    // Exact equality matters here: 127 / 255 is about 0.49803922, one float step below the
    // expected value.
    EXPECT_EQ(c[0], 0.49803925f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.99607849f);
    // Byte values above 255 are scaled without clamping: 510 gives exactly 2.
    EXPECT_GT(Color(300, 0, 0)[0], 1.0f);
    EXPECT_EQ(Color(510, 0, 0)[0], 2.0f);
    const unsigned char bytes[3] = {255, 0, 127};
    expect_vec(Color(bytes), 1, 0, 0.49803925f, 0);
}

TEST(Xform, RotationsTranslationsAndProducts)
{
    Xform id = Xform::rotation(1.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(id[i], Xform()[i]);
    // The axis has length 2, yet the result is a pure rotation, so the axis length must not scale
    // anything.
    expect_vec(Xform::rotation(M_PI / 2, 0.0, 0.0, 2.0) * Vec3(1, 0, 0), 0, 1, 0);
    expect_vec(Xform::rotation(M_PI / 2, IVec3(0, 0, 1)) * Vec3(1, 0, 0), 0, 1, 0);
    expect_vec(Xform::translation(1, 2, 3) * Vec3(0, 0, 0), 1, 2, 3, 0);
    Xform w;
    // The last element is the homogeneous divisor, so (2, 4, 6) comes out halved.
    w[15] = 2;
    expect_vec(w * Vec3(2, 4, 6), 1, 2, 3, 0);
    // The right factor acts first: (1, 0, 0) turns into (0, 1, 0) and then moves to (1, 1, 0). The
    // other order would give (0, 2, 0).
    Xform p = Xform::translation(1, 0, 0) * Xform::rotation(M_PI / 2, 0.0, 0.0, 1.0);
    expect_vec(p * Vec3(1, 0, 0), 1, 1, 0);
    Xform s = Xform::scaling(2, 3, 4);
    expect_vec(s * Vec3(1, 1, 1), 2, 3, 4, 0);
}

TEST(Xform, TextFormWritesRowsWithSixDigits)
{
    Xform m = Xform::translation(1, 2, 3);
    m[0] = 0.1234567;
    std::ostringstream os;
    os << m;
    // Elements 12 to 14 hold the translation, as storage goes by columns, while the text goes by
    // rows and so ends each of the first three lines with one of them.
    EXPECT_EQ(os.str(), "0.123457 0 0 1\n0 1 0 2\n0 0 1 3\n0 0 0 1\n");
}

struct XfCase {
    const char *name;
    const char *text; // nullptr: no file at all
    bool ok;
};

TEST(Xform, ReadFileCases)
{
    const XfCase cases[] = {
        {"one line", "1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\n", true},
        {"sixteen lines", "1\n0\n0\n5\n0\n1\n0\n6\n0\n0\n1\n7\n0\n0\n0\n1\n", true},
        {"no final line end", "1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1", true},
        {"trailing text ignored", "1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1 garbage\n", true},
        {"tabs and CR", "1\t0\t0\t5\r\n0 1 0 6\r\n0 0 1 7\r\n0 0 0 1\r\n", true},
        {"fifteen numbers", "1 0 0 5 0 1 0 6 0 0 1 7 0 0 0\n", false},
        {"a word among them", "1 0 0 5 0 1 zero 6 0 0 1 7 0 0 0 1\n", false},
        {"empty file", "", false},
        {"missing file", nullptr, false},
    };
    std::string dir = vexlor_test::temp_dir();
    for (const XfCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/case.xf";
        // All cases share one path, so without this the missing-file case would read the text of
        // the case before it.
        std::remove(path.c_str());
        if (c.text) {
            ASSERT_TRUE(vexlor_test::write_file(path, c.text));
        }
        // The 9s mark the old contents, which a failed read has to leave in place.
        Xform target = Xform::scaling(9, 9, 9);
        bool ok = target.read(path);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(target[12], 5);
            EXPECT_EQ(target[13], 6);
            EXPECT_EQ(target[14], 7);
            EXPECT_EQ(target[0], 1);
        } else {
            EXPECT_EQ(target[0], 9); // unchanged
            EXPECT_EQ(target[12], 0);
        }
    }
}

TEST(Xform, WriteThenReadRoundTripsToSixDigits)
{
    std::string path = vexlor_test::temp_dir() + "/m.xf";
    Xform m = Xform::rotation(0.3, 1.0, 2.0, 3.0) * Xform::translation(-1.5, 2e-7, 12345.678);
    m[0] = 0.1234567;
    ASSERT_TRUE(m.write(path));
    Xform r;
    ASSERT_TRUE(r.read(path));
    // Element 0 was rounded to 0.123457 by the six-digit text, and reading that text gives the
    // same double as this literal.
    EXPECT_EQ(r[0], 0.123457);
    for (int i = 1; i < 16; i++)
        EXPECT_NEAR(r[i], m[i], std::fabs(m[i]) * 1e-5 + 1e-12) << i;
    EXPECT_FALSE(m.write("/nonexistent-dir/m.xf"));
}

TEST(Xform, StreamExtractionFailureGivesIdentity)
{
    std::istringstream in("1 2 3");
    // Unlike read, which keeps the old matrix on failure, extraction has to replace this scaling
    // with the identity.
    Xform m = Xform::scaling(2, 2, 2);
    in >> m;
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], Xform()[i]);
}

} // namespace
