// Drawing: OpenGL immediate mode and GLUT's bitmap Helvetica 12.
//
// The panel window is drawn with an orthographic projection over its pixels
// and a vertical flip, so control coordinates run right and down; the
// model-view stands at a control's top left pixel centre while it draws
// (translate_to_origin).  Boxes fill whole pixels, first to last corner
// inclusive.  The panel window has its own GL context; its full redraw still
// saves and restores the state it touches.
//
// [helpers]   GLUI_Control's string, box and frame routines
// [controls]  the look of each stock control
// [window]    the full redraw of a panel window
#include <GL/glut.h>

#include <cmath>

#include "panel/glui.h"

namespace {

void *const font = GLUT_BITMAP_HELVETICA_12;
const float grey = 0.5f;

void fill_rect(int x_min, int x_max, int y_min, int y_max)
{
    glRectf(x_min - 0.5f, y_min - 0.5f, x_max + 0.5f, y_max + 0.5f);
}

void outline(int x_min, int x_max, int y_min, int y_max)
{
    glBegin(GL_LINE_LOOP);
    glVertex2i(x_min, y_min);
    glVertex2i(x_max, y_min);
    glVertex2i(x_max, y_max);
    glVertex2i(x_min, y_max);
    glEnd();
}

void line(int x0, int y0, int x1, int y1)
{
    glBegin(GL_LINES);
    glVertex2i(x0, y0);
    glVertex2i(x1, y1);
    glEnd();
}

void bkgd_color_of(const GLUI *glui)
{
    static const unsigned char fallback[3] = {200, 200, 200};
    const unsigned char *c = glui ? glui->bkgd_color : fallback;
    glColor3ub(c[0], c[1], c[2]);
}

void disc(float cx, float cy, float r, GLenum mode)
{
    glBegin(mode);
    for (int i = 0; i < 24; ++i) {
        float a = float(i) * 6.2831853f / 24.0f;
        glVertex2f(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    glEnd();
}

} // namespace

// [helpers]

int GLUI_Control::string_width(const char *text) const
{
    int width = 0;
    for (const char *p = text; p && *p; ++p)
        width += glutBitmapWidth(font, static_cast<unsigned char>(*p));
    return width;
}

void GLUI_Control::draw_string(const char *text) const
{
    for (const char *p = text; p && *p; ++p)
        glutBitmapCharacter(font, static_cast<unsigned char>(*p));
}

void GLUI_Control::draw_name(int x, int y) const
{
    if (enabled) {
        glColor3f(0.0f, 0.0f, 0.0f);
        glRasterPos2i(x, y);
        draw_string(name);
        return;
    }
    // Embossed grey: a white copy one pixel down and right under grey text.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2i(x + 1, y + 1);
    draw_string(name);
    glColor3f(grey, grey, grey);
    glRasterPos2i(x, y);
    draw_string(name);
}

void GLUI_Control::draw_bkgd_box(int x_min, int x_max, int y_min, int y_max) const
{
    bkgd_color_of(glui);
    fill_rect(x_min, x_max, y_min, y_max);
}

void GLUI_Control::draw_box(int x_min, int x_max, int y_min, int y_max, float r, float g,
                            float b) const
{
    if (!enabled && r == 1.0f && g == 1.0f && b == 1.0f)
        bkgd_color_of(glui);
    else
        glColor3f(r, g, b);
    fill_rect(x_min, x_max, y_min, y_max);
}

void GLUI_Control::draw_emboss_box(int x_min, int x_max, int y_min, int y_max) const
{
    glColor3f(1.0f, 1.0f, 1.0f);
    outline(x_min, x_max, y_min, y_max);
    outline(x_min + 1, x_max - 1, y_min + 1, y_max - 1);
    glColor3f(grey, grey, grey);
    outline(x_min, x_max - 1, y_min, y_max - 1);
}

void GLUI_Control::draw_active_box(int x_min, int x_max, int y_min, int y_max) const
{
    if (active) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x5555);
        glColor3f(0.0f, 0.0f, 0.0f);
    } else {
        bkgd_color_of(glui);
    }
    outline(x_min, x_max, y_min, y_max);
    glDisable(GL_LINE_STIPPLE);
}

void GLUI_Control::translate_to_origin() const
{
    glTranslatef(float(x_abs) + 0.5f, float(y_abs) + 0.5f, 0.0f);
}

int GLUI_Control::set_to_glut_window() const
{
    if (!glui || glui->glut_window_id <= 0)
        return -1;
    int orig = glutGetWindow();
    if (orig != glui->glut_window_id)
        glutSetWindow(glui->glut_window_id);
    return orig;
}

void GLUI_Control::restore_window(int orig) const
{
    if (orig > 0 && orig != glutGetWindow())
        glutSetWindow(orig);
}

// [controls]

void GLUI_Panel::draw(int, int)
{
    bool labelled = name[0] != '\0';
    if (panel_type == GLUI_PANEL_EMBOSSED) {
        int top = labelled ? 7 : 0;
        glColor3f(grey, grey, grey);
        outline(0, w - 2, top, h - 2);
        glColor3f(1.0f, 1.0f, 1.0f);
        outline(1, w - 1, top + 1, h - 1);
        if (labelled) {
            draw_bkgd_box(7, string_width(name) + 12, 0, 14);
            draw_name(9, 11);
        }
    } else if (labelled) {
        draw_name(0, 11);
    }
}

void GLUI_Column::draw(int, int)
{
    if (!draw_bar)
        return;
    int x = w / 2;
    glColor3f(grey, grey, grey);
    line(x, 0, x, h);
    glColor3f(1.0f, 1.0f, 1.0f);
    line(x + 1, 0, x + 1, h);
}

void GLUI_Separator::draw(int, int)
{
    int y = h / 2;
    glColor3f(grey, grey, grey);
    line(0, y, w, y);
    glColor3f(1.0f, 1.0f, 1.0f);
    line(0, y + 1, w, y + 1);
}

void GLUI_Button::draw(int, int)
{
    bool pressed = currently_inside && glui && glui->mouse_control == this;
    draw_bkgd_box(0, w - 1, 0, h - 1);
    // Raised: light top and left, dark bottom and right; pressed: reversed.
    float top_left = pressed ? 0.0f : 1.0f;
    float bottom_right = pressed ? 1.0f : 0.0f;
    glColor3f(top_left, top_left, top_left);
    line(0, h - 1, 0, 0);
    line(0, 0, w - 1, 0);
    glColor3f(bottom_right, bottom_right, bottom_right);
    line(w - 1, 0, w - 1, h - 1);
    line(w - 1, h - 1, 0, h - 1);
    glColor3f(grey, grey, grey);
    if (pressed) {
        line(1, h - 2, 1, 1);
        line(1, 1, w - 2, 1);
    } else {
        line(w - 2, 1, w - 2, h - 2);
        line(w - 2, h - 2, 1, h - 2);
    }
    int shift = pressed ? 1 : 0;
    draw_name((w - string_width(name)) / 2 + shift, h / 2 + 4 + shift);
}

namespace {
// The square of a checkbox or the circle of a radio button, 13 pixels, at
// the control's left edge.
const int tick_top = 1;
} // namespace

void GLUI_Checkbox::draw(int, int)
{
    bool pressed = currently_inside && glui && glui->mouse_control == this;
    draw_emboss_box(0, 12, tick_top, tick_top + 12);
    if (pressed)
        draw_box(2, 10, tick_top + 2, tick_top + 10, 0.85f, 0.85f, 0.85f);
    else
        draw_box(2, 10, tick_top + 2, tick_top + 10, 1.0f, 1.0f, 1.0f);
    if (int_val) {
        float c = enabled ? 0.0f : grey;
        glColor3f(c, c, c);
        for (int dy = 0; dy < 2; ++dy) {
            glBegin(GL_LINE_STRIP);
            glVertex2i(3, tick_top + 5 + dy);
            glVertex2i(5, tick_top + 7 + dy);
            glVertex2i(9, tick_top + 3 + dy);
            glEnd();
        }
    }
    draw_name(19, 11);
}

void GLUI_RadioButton::draw(int, int)
{
    bool pressed = currently_inside && glui && glui->mouse_control == this;
    const float cx = 6.0f, cy = tick_top + 6.0f;
    if (!enabled)
        bkgd_color_of(glui);
    else if (pressed)
        glColor3f(0.85f, 0.85f, 0.85f);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    disc(cx, cy, 5.5f, GL_POLYGON);
    glColor3f(grey, grey, grey);
    disc(cx, cy, 6.0f, GL_LINE_LOOP);
    if (int_val) {
        float c = enabled ? 0.0f : grey;
        glColor3f(c, c, c);
        disc(cx, cy, 2.5f, GL_POLYGON);
    }
    draw_name(19, 11);
}

// [window]

namespace {

void draw_tree(GLUI_Control *control)
{
    if (control->hidden)
        return;
    glPushMatrix();
    control->translate_to_origin();
    control->draw(0, 0);
    glPopMatrix();
    for (GLUI_Control *child : control->children)
        draw_tree(child);
}

} // namespace

namespace {

// A window made current for a scope; the one current before (if any) is
// current again after it.
class WindowScope {
public:
    explicit WindowScope(int window) : window_(window), orig_(glutGetWindow())
    {
        if (orig_ != window_)
            glutSetWindow(window_);
    }
    ~WindowScope()
    {
        if (orig_ > 0 && orig_ != window_)
            glutSetWindow(orig_);
    }
    WindowScope(const WindowScope &) = delete;
    WindowScope &operator=(const WindowScope &) = delete;

private:
    int window_, orig_;
};

} // namespace

// Pixel-exact orthographic view of the panel window, y down.
static void set_panel_view(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(float(width) / 2.0f, float(height) / 2.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(-float(width) / 2.0f, -float(height) / 2.0f, 0.0f);
}

void GLUI::display()
{
    if (glut_window_id <= 0)
        return;
    WindowScope current(glut_window_id);
    window_w = glutGet(GLUT_WINDOW_WIDTH);
    window_h = glutGet(GLUT_WINDOW_HEIGHT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // The viewport first: it also brings the drawable to its new size.
    set_panel_view(window_w, window_h);
    glClearColor(bkgd_color[0] / 255.0f, bkgd_color[1] / 255.0f, bkgd_color[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_tree(main_panel);
    glPopAttrib();
    // The view stays set for the quick redraws between two full ones.
    set_panel_view(window_w, window_h);
    glutSwapBuffers();
}

void GLUI::reshape(int width, int height)
{
    window_w = width;
    window_h = height;
    if (glut_window_id <= 0)
        return;
    WindowScope current(glut_window_id);
    set_panel_view(width, height);
}
