// The random experiment: both alignments from RANDOM_TRIALS random starts
// near the moving mesh's pose, with a log of their final errors, a count of
// which of them ended good, and every trial's result files.
#include "app/random_experiment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/alignment_buttons.h"
#include "app/display_loss.h"
#include "app/drawing.h"
#include "app/records.h"
#include "app/result_files.h"
#include "app/whole_files.h"
#include "mesh/path.h"
#include "panel/glui.h"
#include "platform/platform.h"

namespace {

bool has_colored_mesh(const MeshView &view) { return has_vertex_colors(view.mesh); }

struct TrialCounts {
    int both_good = 0, only_color = 0, only_normal = 0;

    // A trial good in neither run counts nowhere.
    void add(bool icp_good, bool color_good)
    {
        if (icp_good && color_good)
            both_good++;
        else if (color_good)
            only_color++;
        else if (icp_good)
            only_normal++;
    }
};

// What every trial starts from.
struct TrialStart {
    Xform pose;                       // mesh 2's pose when the experiment began
    Vec3 centre;                      // centre of the random rotations
    float range = 0.0f;               // largest shift per axis
    std::vector<bool> marks1, marks2; // ridge and valley marks of both meshes
};

// The trial log, kept in memory and put in place whole after each finished
// trial: the file under its name holds whole lines of finished trials, and
// an earlier log stays until the first of them is written.
class TrialLog {
public:
    explicit TrialLog(std::string path) : path_(std::move(path)) {}

    // Whether a plain fopen could open the log for writing, found out
    // without touching an earlier log; false after the report.
    bool writable() const
    {
        errno = 0;
        int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd >= 0)
                unlink(path_.c_str());
        }
        if (fd < 0) {
            report_open_failure(path_);
            return false;
        }
        close(fd);
        return true;
    }

    // Adds text and puts the log in place.  After a failed write only the
    // last one is tried again, so that a full disk is reported twice, not
    // once per trial.
    void write(const std::string &text, bool last)
    {
        text_ += text;
        if (failed_ && !last)
            return;
        failed_ = !replace_whole({{path_, text_}});
    }

private:
    std::string path_;
    std::string text_;
    bool failed_ = false;
};

// Trial i (from 0): both alignments from one random start, counted and
// saved; its line of the log.
std::string run_trial(int i, const TrialStart &start, const std::string &base, TrialCounts &counts)
{
    Experiment &e = *g_app->experiment;
    ViewRecord &views = *g_app->views;
    MeshView &view2 = *e.view2;

    view2.xf = start.pose;
    printf("posicion inicial\n\n");
    request_redraw();
    view2.xf = random_trial_pose(view2.xf, start.centre, start.range);
    views.initial_xf = view2.xf;
    printf("Ensayo %d\n", i);

    const bool icp_ok = e.align(2, false, false);
    std::string line;
    append_printf(line, "Ensayo %d, error: %lf\t", i + 1, double(e.icp_error));
    views.icp_xf = view2.xf;

    // The geometric run empties the marks; the colour run samples them.
    view2.xf = views.initial_xf;
    e.view1->ridges.marks = start.marks1;
    view2.ridges.marks = start.marks2;
    printf("COLOR %d\n", i);

    const bool color_ok = e.align_color(2, false, false);
    append_printf(line, "error: %lf\n", double(e.color_icp_error));
    views.color_icp_xf = view2.xf;

    counts.add(icp_ok && trial_error_is_good(e.icp_error),
               color_ok && trial_error_is_good(e.color_icp_error));
    save_trial_results(base, i + 1);
    return line;
}

} // namespace

time_t current_time(time_t *t) { return time(t); }

Xform random_trial_pose(const Xform &pose, const Vec3 &centre, float range)
{
    const Xform to_centre = Xform::translation(centre);
    const Xform from_centre = Xform::translation(-centre);
    const IVec3 axes[3] = {IVec3(1, 0, 0), IVec3(0, 1, 0), IVec3(0, 0, 1)};
    Xform xf = pose;
    for (const IVec3 &axis : axes) {
        // The remainder takes the sign of rand()'s non-negative value, so it
        // runs from 0 to 48 and the angle from -25 to 23 degrees.
        const int degrees = rand() % (-49) + (-25);
        xf = to_centre * Xform::rotation(degrees * M_PI / 180.0, axis) * from_centre * xf;
    }
    double shift[3];
    for (double &d : shift)
        d = (rand() % 201 - 100) * range / 100.0;
    return Xform::translation(shift[0], shift[1], shift[2]) * xf;
}

float trial_shift_range(TriMesh &mesh)
{
    mesh.need_bounding_box();
    return 0.3f * length(mesh.bounding_box.max - mesh.bounding_box.min);
}

bool trial_error_is_good(float error)
{
    const double thousandths = double(error) * 1000.0;
    return thousandths > -1.0 && thousandths < 1.0;
}

namespace {

// The experiment from its dialog on; false when no trial ran for want of a
// log, true otherwise (the panel then re-reads its live variables).
// finished[] follows the stored poses of the last finished trial.
bool run_experiment(Xform finished[3])
{
    Experiment &e = *g_app->experiment;
    MeshView &view1 = *e.view1, &view2 = *e.view2;
    ViewRecord &views = *g_app->views;
    TrialStart start;
    start.pose = view2.xf;

    std::string base;
    if (!save_file_dialog({{"*.txt", "*.txt"}}, base))
        return true;
    TrialLog log(cut_before_last_dot(base) + ".txt");
    if (!log.writable())
        return false;

    start.range = trial_shift_range(*view2.mesh);
    start.centre = views.sphere2.center;
    srand(unsigned(current_time(nullptr)));

    prepare_color_alignment(*g_app);
    start.marks1 = view1.ridges.marks;
    start.marks2 = view2.ridges.marks;

    TrialCounts counts;
    for (int i = 0; i < RANDOM_TRIALS; i++) {
        // No trial touches the display; a lost one would show only when all
        // are done.  Between trials every set on disk is whole, and so is
        // the log.
        end_if_display_lost();
        log.write(run_trial(i, start, base, counts), false);
        finished[0] = views.initial_xf;
        finished[1] = views.icp_xf;
        finished[2] = views.color_icp_xf;
    }

    // The log is Windows-1252: 0xF3 is its "o" with an acute accent.
    std::string totals;
    append_printf(totals, "Ambos bien: %d\nS\xF3lo color: %d\nS\xF3lo normal: %d\n",
                  counts.both_good, counts.only_color, counts.only_normal);
    log.write(totals, true);
    return true;
}

} // namespace

void random_experiment(int)
{
    Experiment &e = *g_app->experiment;
    if (!has_colored_mesh(*e.view1) || !has_colored_mesh(*e.view2)) {
        printf("Imposible realizar ensayo\n");
        return;
    }
    ViewRecord &views = *g_app->views;
    const OutOfMemoryRestore before(*g_app, true);
    Xform finished[3] = {views.initial_xf, views.icp_xf, views.color_icp_xf};
    try {
        if (!run_experiment(finished))
            return;
    } catch (const std::bad_alloc &) {
        // The experiment ends with the trials it finished, logged and saved.
        before.restore();
        views.initial_xf = finished[0];
        views.icp_xf = finished[1];
        views.color_icp_xf = finished[2];
    }
    GLUI_Master.sync_live_all();
}
