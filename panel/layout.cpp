// Layout: panels and radio groups stack their controls top to bottom in
// columns (a GLUI_Column starts the next one) and take the size of their
// contents; panels and separators stretch to the width of their column.
#include <algorithm>
#include <vector>

#include "panel/glui.h"

namespace {

const int vertical_gap = 2;

struct Margins {
    int left, right, top, bottom;
};

bool is_container(const GLUI_Control *c)
{
    return c->type == GLUI_CONTROL_PANEL || c->type == GLUI_CONTROL_RADIOGROUP;
}

// The main panel has 6 on each side whatever its type or label, so it is tested before the type.
// Other panels get a taller top margin when labelled, to leave room for the text. The cast relies
// on the type check above.
Margins margins_of(const GLUI_Control *c)
{
    if (c->type != GLUI_CONTROL_PANEL)
        return {0, 0, 0, 0};
    const GLUI_Panel *panel = static_cast<const GLUI_Panel *>(c);
    bool labelled = panel->name[0] != '\0';
    if (c->glui && c->glui->main_panel == c)
        return {6, 6, 6, 6};
    if (panel->panel_type == GLUI_PANEL_EMBOSSED)
        return {6, 6, labelled ? 18 : 8, 6};
    return {0, 0, labelled ? 16 : 0, 0};
}

// Children split at the column controls.
struct Column {
    std::vector<GLUI_Control *> members;
    GLUI_Control *bar = nullptr; // the column control that starts it
    int w = 0, h = 0;
};

std::vector<Column> columns_of(const GLUI_Control *c)
{
    // Starts with one column, so back() is valid even for a container without children.
    std::vector<Column> columns(1);
    for (GLUI_Control *child : c->children) {
        if (child->type == GLUI_CONTROL_COLUMN) {
            columns.emplace_back();
            columns.back().bar = child;
            continue;
        }
        Column &col = columns.back();
        col.w = std::max(col.w, child->w);
        // The gap goes between members only: three controls 20 high give 20 + 2 + 20 + 2 + 20 =
        // 64.
        col.h += (col.members.empty() ? 0 : vertical_gap) + child->h;
        col.members.push_back(child);
    }
    return columns;
}

// Natural size, bottom up.
void measure(GLUI_Control *c)
{
    // Children come first because columns_of adds up their sizes.
    for (GLUI_Control *child : c->children)
        measure(child);
    if (!is_container(c)) {
        c->update_size();
        return;
    }
    Margins m = margins_of(c);
    int width = 0, height = 0;
    for (const Column &col : columns_of(c)) {
        width += col.w + (col.bar ? col.bar->w : 0);
        height = std::max(height, col.h);
    }
    // Rebuilt from the contents on each pack, so the stretching done by place does not pile up.
    // Columns of 80 and 60 with a bar of 4 in a panel with side margins of 6 give 156.
    c->w = m.left + width + m.right;
    c->h = m.top + height + m.bottom;
    if (c->type == GLUI_CONTROL_PANEL && c->name[0] != '\0')
        c->w = std::max(c->w, c->string_width(c->name) + 2 * 12);
}

// Top down, after measure: width is the room offered by the column. A container grows to it but
// never shrinks below its natural size; other controls keep their own width here.
void place(GLUI_Control *c, int x, int y, int width)
{
    c->x_abs = x;
    c->y_abs = y;
    if (!is_container(c))
        return;
    int natural = c->w;
    c->w = std::max(c->w, width);
    Margins m = margins_of(c);
    std::vector<Column> columns = columns_of(c);
    // A container 100 wide placed in 150 gives its last column 50 more.
    columns.back().w += c->w - natural; // spare width goes to the last column
    int cx = x + m.left;
    for (const Column &col : columns) {
        if (col.bar) {
            col.bar->x_abs = cx;
            col.bar->y_abs = y + m.top;
            // A bar is no member of its column, so it is placed here and spans the full inner
            // height.
            col.bar->h = c->h - m.top - m.bottom;
            cx += col.bar->w;
        }
        int cy = y + m.top;
        for (GLUI_Control *child : col.members) {
            int cx_child = cx;
            if (child->type == GLUI_CONTROL_SEPARATOR)
                child->w = col.w;
            else if (is_container(child))
                ; // stretched by place below
            else if (child->alignment == GLUI_ALIGN_CENTER)
                cx_child = cx + (col.w - child->w) / 2;
            else if (child->alignment == GLUI_ALIGN_RIGHT)
                cx_child = cx + col.w - child->w;
            place(child, cx_child, cy, col.w);
            cy += child->h + vertical_gap;
        }
        cx += col.w;
    }
}

} // namespace

void GLUI::pack()
{
    measure(main_panel);
    // Offered exactly its own width, the root panel has nothing to spare.
    place(main_panel, 0, 0, main_panel->w);
    // Must follow measure and place, since it sizes the subwindow from the panel's final width.
    dock();
    post_redisplay();
}

int GLUI::panel_width() const { return main_panel->w; }
