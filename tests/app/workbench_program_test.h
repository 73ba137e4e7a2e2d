// The fixture of the end-to-end tests: the real program started with its
// window open and its panel docked, and what a user does with it: presses
// on the places of its controls, answers to the dialogs they open, and a
// look at which controls show usable.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "workbench_program.h"

namespace vexlor_test {

using Names = std::set<std::string>;

// The name a control goes by in these tests: its label without the outer
// blanks; "[label]" for a panel and "(label)" for a radio button; "/1" or
// "/2" after the controls of "Apariencia Malla1" or "Apariencia Malla2".
inline std::string name_of(const GLUI_Control *c)
{
    std::string label = c->name;
    label.erase(0, label.find_first_not_of(' '));
    label.erase(label.find_last_not_of(' ') + 1);
    if (c->type == GLUI_CONTROL_PANEL)
        return "[" + label + "]";
    if (c->type == GLUI_CONTROL_RADIOBUTTON)
        label = "(" + label + ")";
    for (const GLUI_Control *p = c->parent_node; p; p = p->parent_node)
        if (std::string(p->name).rfind("Apariencia Malla", 0) == 0)
            return label + "/" + std::string(p->name).substr(16);
    return label;
}

inline bool is_black(Rgb c) { return c.r == 0 && c.g == 0 && c.b == 0; }
inline bool is_grey_text(Rgb c) { return c.r == c.g && c.g == c.b && c.r >= 120 && c.r <= 135; }

// A control whose label shows black text is usable; a greyed label (grey
// text over a white shadow, never black) is disabled.
enum class Look { enabled, disabled, unknown };

inline Look look_of(const Image &panel, const GLUI_Control *c)
{
    int box[4];
    if (!PanelMap::label_box(c, box))
        return Look::unknown;
    int black = panel.count(box[0], box[1], box[2], box[3], is_black);
    int grey = panel.count(box[0], box[1], box[2], box[3], is_grey_text);
    if (black > 0)
        return Look::enabled;
    return grey > 0 ? Look::disabled : Look::unknown;
}

class WorkbenchProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel's layout needs GLUT's fonts in this process, and so a
        // display; this process opens no window.
        VEXLOR_GLUT_OR_SKIP();
        if (!screen.ok())
            GTEST_SKIP() << "no XTEST extension on this display";
        map = std::make_unique<PanelMap>();
        for (const GLUI_Control *c : map->controls())
            if (PanelMap::label_box(c, box_unused))
                labelled.push_back(c);
        ASSERT_TRUE(program.start());
        // Open once the panel is docked: as wide as its controls need, as
        // high as the window.
        ASSERT_TRUE(wait_for(
            [this] {
                top = screen.find_top("Zelbin's ICP");
                panel = top ? screen.right_child(top) : 0;
                Desktop::Geometry p = screen.geometry(panel);
                return panel && p.width == map->width() && p.height == screen.geometry(top).height;
            },
            120.0))
            << "the window did not open with its panel docked" << program.outputs();
    }

    const GLUI_Control *control(const std::string &name) const
    {
        for (const GLUI_Control *c : labelled)
            if (name_of(c) == name)
                return c;
        ADD_FAILURE() << "no control " << name;
        return nullptr;
    }

    // Clicks a control where the user would, on the screen.
    void press(const std::string &name)
    {
        const GLUI_Control *c = control(name);
        if (!c)
            return;
        int x, y;
        PanelMap::click_point(c, &x, &y);
        Desktop::Geometry g = screen.geometry(panel);
        screen.click(g.x + x, g.y + y);
    }
    // Presses a button that opens a dialog, and waits until the dialog has
    // been shown and answered.
    void press_with_answer(const std::string &name, const std::string &answer)
    {
        size_t before = program.dialogs().size();
        program.answer(answer);
        press(name);
        EXPECT_TRUE(wait_for([&] { return program.dialogs().size() > before; }, 120.0))
            << "no dialog after " << name << program.outputs();
    }

    Image panel_image() { return screen.grab(panel); }
    // The 3D view: the window less the panel.
    Image view_image()
    {
        Image all = screen.grab(top);
        Image view;
        view.width = screen.geometry(top).width - screen.geometry(panel).width;
        view.height = all.height;
        for (int y = 0; y < view.height; ++y) {
            auto row = all.rgb.begin() + std::ptrdiff_t(y) * all.width * 3;
            view.rgb.insert(view.rgb.end(), row, row + view.width * 3);
        }
        return view;
    }
    // Waits for the 3D view to differ from before (a redraw that changed it).
    Image view_changed_from(const Image &before)
    {
        Image now;
        EXPECT_TRUE(wait_for(
            [&] {
                now = view_image();
                return !now.same_as(before);
            },
            120.0))
            << "the view did not change" << program.outputs();
        return now;
    }

    // Waits until the named control looks as want; false when it never does.
    bool looks(const std::string &name, Look want)
    {
        const GLUI_Control *c = control(name);
        return c && wait_for([&] { return look_of(panel_image(), c) == want; }, 120.0);
    }

    // Waits until exactly the named controls look usable and every other
    // labelled control looks greyed; reports the ones that differ.
    void expect_usable(const Names &enabled, const std::string &step)
    {
        std::string wrong;
        bool ok = wait_for(
            [&] {
                Image image = panel_image();
                wrong.clear();
                for (const GLUI_Control *c : labelled) {
                    std::string n = name_of(c);
                    Look want = enabled.count(n) ? Look::enabled : Look::disabled;
                    Look got = look_of(image, c);
                    if (got != want)
                        wrong += " " + n +
                                 (got == Look::enabled    ? " (usable)"
                                  : got == Look::disabled ? " (greyed)"
                                                          : " (not seen)");
                }
                return wrong.empty();
            },
            120.0);
        EXPECT_TRUE(ok) << step << ": these controls look wrong:" << wrong << program.outputs();
        for (const std::string &n : enabled)
            EXPECT_NE(control(n), nullptr) << n;
    }

    // Waits for the result line of the nth alignment run of the program;
    // true when that run succeeded.
    bool alignment_succeeded(int nth)
    {
        auto results = [this] {
            return program.stderr_count("ICP succeeded - distance = ") +
                   program.stderr_count("ICP failed\n");
        };
        EXPECT_TRUE(wait_for([&] { return results() >= nth; }, 300.0))
            << "no result line for alignment " << nth << program.outputs();
        return program.stderr_count("ICP succeeded - distance = ") == nth;
    }

    // The exit question answered with answer; true when it was asked.
    bool exit_with(const std::string &answer)
    {
        press_with_answer("SALIR", answer);
        std::vector<std::string> d = program.dialogs();
        return !d.empty() && d.back().find("--question") != std::string::npos &&
               d.back().find("Desea salir del programa") != std::string::npos &&
               d.back().find("--title=Salir") != std::string::npos;
    }

    Program program;
    Desktop screen;
    std::unique_ptr<PanelMap> map;
    std::vector<const GLUI_Control *> labelled; // controls that show a label
    Window top = 0, panel = 0;
    int box_unused[4];
};

} // namespace vexlor_test
