// Result files: writing a set under a stem ("Grabar" and every random
// trial) and loading a stored experiment back ("Cargar Ensayo").  Replacing
// the files of a set whole is whole_files.cpp's.
//
// [writing]      the texts of a set: experiment file, positions, error table
// [reading]      a stored experiment's paths, as the mesh reader takes them,
//                and its poses
// [backup]       what a failed "Cargar Ensayo" puts back, and the loading of
//                the stored meshes under it
// [entry points] the functions of result_files.h, in its order
#include "app/result_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "app/control_panel.h"
#include "app/loading.h"
#include "app/navigation.h"
#include "app/records.h"
#include "app/whole_files.h"
#include "mesh/io/mesh_io.h"
#include "mesh/path.h"
#include "panel/glui.h"
#include "platform/line_reader.h"
#include "platform/platform.h"

namespace {

// The position files of a set, after its stem: the initial, the geometric
// and the colour-assisted pose of mesh 2.
const char *const kPositionSuffixes[3] = {"_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf"};

// [writing]

std::string experiment_text(const Experiment &e)
{
    std::string out = "Archivos alineados:\n\n" + e.view1->path + "\n" + e.view2->path + "\n\n";
    out += "Error cometido en los test:\n\n";
    append_printf(out, "Error ICP:\t\t%f\n", e.icp_error);
    append_printf(out, "Error ICP Color:\t%f\n", e.color_icp_error);
    return out;
}

std::string position_text(const Xform &xf)
{
    std::ostringstream out;
    out << xf;
    return out.str();
}

// "%f\t" with values[i], or "\t" past its end.
void value_field(std::string &out, const std::vector<float> &values, size_t i,
                 const char *end = "\t")
{
    if (i < values.size())
        append_printf(out, "%f%s", values[i], end);
    else
        out += end;
}

// The error at the row just before the next run of the same kind started;
// that start is used up.
void run_end_field(std::string &out, const std::vector<float> &errors,
                   std::vector<unsigned> &starts, size_t i)
{
    if (!starts.empty() && i + 1 == size_t(starts.front())) {
        starts.erase(starts.begin());
        if (i < errors.size()) {
            append_printf(out, "%f\t", errors[i]);
            return;
        }
    }
    out += "\t";
}

void drop_first(std::vector<unsigned> &starts)
{
    if (!starts.empty())
        starts.erase(starts.begin());
}

// The error table of log; uses up the run-start entries it marks.
std::string error_table_text(ExperimentLog &log)
{
    // The table is Windows-1252: 0xF3 is its "o" with an acute accent.
    std::string out = "Iteraci\xF3n\tError ICP:\tIteraciones ICP:\tError ICP_Color:\t"
                      "Iteraciones ICP_Color:\tError Real ICP:\tError Real ICP_Color:\n";
    drop_first(log.icp_run_starts);
    drop_first(log.color_icp_run_starts);
    const size_t rows = std::max(log.icp_errors.size(), log.color_icp_errors.size());
    for (size_t i = 0; i < rows; i++) {
        append_printf(out, "%d\t", int(i));
        value_field(out, log.icp_errors, i);
        run_end_field(out, log.icp_errors, log.icp_run_starts, i);
        value_field(out, log.color_icp_errors, i);
        run_end_field(out, log.color_icp_errors, log.color_icp_run_starts, i);
        value_field(out, log.icp_real_errors, i);
        value_field(out, log.color_icp_real_errors, i, "\n");
    }
    return out;
}

// [reading]

// The path handed to the mesh reader for a stored path: names the reader
// would take for standard input mean the file of that name here, since
// the program has no terminal to wait on.
std::string reader_path(const std::string &stored)
{
    if (stored == "-" || begins_with(stored.c_str(), "stl:-"))
        return "./" + stored;
    return stored;
}

// The lines of an experiment file are paths, so no more is read of one
// than the longest path the system takes: a longer line is not a path, and
// a file without line ends (a device that never ends, say) is not read on
// and on.
const size_t kLongestPath = PATH_MAX - 1; // PATH_MAX counts the closing zero

// The three stored poses of the experiment file name; false with a message
// when one cannot be read.
bool read_stored_poses(const std::string &name, Xform poses[3])
{
    if (last_dot_in_name(name) == std::string::npos) {
        fprintf(stderr, "%s: the name has no '.', so its position files cannot be found.\n",
                name.c_str());
        return false;
    }
    const std::string stem = cut_before_last_dot(name);
    for (int k = 0; k < 3; k++) {
        const std::string path = stem + kPositionSuffixes[k];
        if (!poses[k].read(path)) {
            fprintf(stderr, "Error reading the position file %s.\n", path.c_str());
            return false;
        }
    }
    return true;
}

// [backup]

// View 1 or view 2 (which 0 or 1) of the experiment.
MeshView &experiment_view(int which)
{
    return which == 0 ? *g_app->experiment->view1 : *g_app->experiment->view2;
}

// What loading the meshes of a stored experiment changes before it knows
// whether both load: the view record, the position and mesh count, the
// feature-size generator, the panel's enabled states and the two views (no
// load changes the display options).  A failure puts all of it back.  The
// panel holds the addresses of record and view fields, so everything is put
// back in place: the records by assignment, the views by swapping contents.
class WorkbenchBackup {
public:
    WorkbenchBackup()
        : views_(*g_app->views), position_(g_app->position), mesh_count_(g_app->mesh_count),
          sample_seed_(g_sample_seed)
    {
        for (GLUI *glui : GLUI_Master.gluis)
            remember_enabled(glui->main_panel);
    }

    // Moves what view which (0 or 1) holds aside, leaving it empty for a
    // load; freed with the backup unless restored.
    void set_aside(int which)
    {
        if (!aside_[which])
            experiment_view(which).swap(kept_[which]);
        aside_[which] = true;
    }

    void restore()
    {
        for (int which = 0; which < 2; which++)
            if (aside_[which])
                experiment_view(which).swap(kept_[which]);
        *g_app->views = views_;
        g_app->position = position_;
        g_app->mesh_count = mesh_count_;
        g_sample_seed = sample_seed_;
        for (const auto &[control, enabled] : enabled_)
            control->enabled = enabled;
        for (GLUI *glui : GLUI_Master.gluis)
            glui->post_redisplay();
        GLUI_Master.sync_live_all();
    }

private:
    void remember_enabled(GLUI_Control *control)
    {
        enabled_.emplace_back(control, control->enabled);
        for (GLUI_Control *child : control->children)
            remember_enabled(child);
    }

    ViewRecord views_;
    int position_, mesh_count_;
    uint32_t sample_seed_;
    std::vector<std::pair<GLUI_Control *, int>> enabled_;
    MeshView kept_[2];
    bool aside_[2] = {false, false};
};

enum class StoredMesh { loaded, declined, failed };

// Loads mesh which (0 or 1) of a stored experiment from its stored path or,
// when that file cannot be opened and the user agrees, from the mesh dialog.
// The view's old contents go aside into backup first.
StoredMesh load_stored_mesh(int which, const std::string &stored, const std::string &question,
                            WorkbenchBackup &backup)
{
    MeshView &view = experiment_view(which);
    if (FILE *f = fopen(stored.c_str(), "rb")) {
        fclose(f);
        backup.set_aside(which);
        view.reload_path = reader_path(stored);
        if (!load_mesh(2 + which))
            return StoredMesh::failed;
        view.path = stored; // as stored, so that saving again writes the same name
        return StoredMesh::loaded;
    }
    if (yes_no_box(question, "Error de lectura") != MESSAGE_YES)
        return StoredMesh::declined;
    backup.set_aside(which);
    return load_mesh(which) ? StoredMesh::loaded : StoredMesh::failed;
}

// "\xBF" is the Windows-1252 inverted question mark the box shows.
std::string missing_mesh_question(const char *lead, const std::string &path)
{
    return lead + path +
           "\n\xBF"
           "Desea buscarlo manualmente?";
}

// Both meshes of a stored experiment; on failure the workbench is put back
// as it was.
bool load_stored_meshes(const std::string &path1, const std::string &path2)
{
    WorkbenchBackup backup;
    StoredMesh r = load_stored_mesh(
        0, path1, missing_mesh_question("Imposible abrir el fichero: ", path1), backup);
    if (r == StoredMesh::declined)
        printf("\nCancelado por el usuario");
    else if (r == StoredMesh::loaded) // declining mesh 2 says nothing
        r = load_stored_mesh(1, path2, missing_mesh_question("Imposible abrir el fichero ", path2),
                             backup);
    if (r != StoredMesh::loaded) {
        backup.restore();
        return false;
    }
    return true;
}

} // namespace

void append_printf(std::string &out, const char *format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + size_t(n) + 1); // room for the terminator vsnprintf writes
        vsnprintf(&out[at], size_t(n) + 1, format, again);
        out.resize(at + size_t(n));
    }
    va_end(again);
    va_end(args);
}

// [entry points]

FILE *open_result_file(const std::string &path, const char *mode)
{
    errno = 0;
    FILE *f = fopen(path.c_str(), mode);
    if (!f)
        report_open_failure(path);
    return f;
}

bool close_result_file(FILE *file, const std::string &path)
{
    bool lost = ferror(file) != 0;
    errno = 0;
    if (fclose(file) != 0)
        lost = true;
    if (lost)
        report_write_failure(path);
    return !lost;
}

bool write_error_table(const std::string &path, ExperimentLog &log)
{
    ExperimentLog used = log;
    if (!replace_whole({{path, error_table_text(used)}}))
        return false;
    log = std::move(used);
    return true;
}

bool write_result_set(const std::string &stem)
{
    Experiment &e = *g_app->experiment;
    const ViewRecord &views = *g_app->views;
    // The table uses up run starts of the log; a failed save leaves them,
    // so that trying again writes what this try would have.
    ExperimentLog used = e.log;
    std::vector<WholeFile> files = {{stem + ".zlb", experiment_text(e)}};
    const Xform *poses[3] = {&views.initial_xf, &views.icp_xf, &views.color_icp_xf};
    for (int k = 0; k < 3; k++)
        files.push_back({stem + kPositionSuffixes[k], position_text(*poses[k])});
    files.push_back({stem + "_error.xls", error_table_text(used)});
    if (!replace_whole(files))
        return false;
    e.log = std::move(used);
    return true;
}

bool save_trial_results(const std::string &base, int trial)
{
    return write_result_set(cut_before_last_dot(base) + "_" + std::to_string(trial));
}

void save_results(int)
{
    // A set names both meshes; one whose reload failed could not be loaded
    // back.  "Grabar" stays, for when the mesh is loaded again.
    const Experiment &e = *g_app->experiment;
    if (!e.view1->mesh || !e.view2->mesh) {
        fprintf(stderr, "No result set saved: %s not loaded.\n",
                e.view1->mesh   ? "mesh 2 is"
                : e.view2->mesh ? "mesh 1 is"
                                : "meshes 1 and 2 are");
        return;
    }
    std::string name;
    if (save_file_dialog({{"Archivos zlb (*.zlb)", "*.zlb"}}, name)) {
        // The terminal's dialog takes any name; "sub/" would give sub/.zlb.
        if (!name.empty() && name.back() == '/') {
            fprintf(stderr, "No result set saved: %s ends in '/', so it names no file.\n",
                    name.c_str());
            return;
        }
        if (!write_result_set(cut_before_last_dot(name)))
            return; // "Grabar" stays, so the user can try another place
    }
    set_enabled(g_save_button, false);
}

bool read_experiment_paths(const std::string &path, std::string &mesh1, std::string &mesh2)
{
    errno = 0;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        if (errno != 0)
            perror("fopen");
        fprintf(stderr, "Error opening %s for reading.\n", path.c_str());
        return false;
    }
    std::string lines[4];
    int too_long = 0; // the line that is, from 1
    errno = 0;
    for (int i = 0; i < 4 && !too_long; i++) {
        const LineRead r = read_bounded_line(f, lines[i], kLongestPath);
        if (r == LineRead::end)
            break;
        if (r == LineRead::too_long)
            too_long = i + 1;
    }
    const int read_errno = ferror(f) ? (errno ? errno : EIO) : 0;
    fclose(f);
    if (read_errno) {
        fprintf(stderr, "Error reading %s: %s.\n", path.c_str(), strerror(read_errno));
        return false;
    }
    if (too_long) {
        fprintf(stderr, "%s: line %d is longer than any path.\n", path.c_str(), too_long);
        return false;
    }
    if (lines[2].empty() || lines[3].empty()) {
        fprintf(stderr, "%s holds no pair of mesh paths on its third and fourth lines.\n",
                path.c_str());
        return false;
    }
    mesh1 = lines[2];
    mesh2 = lines[3];
    return true;
}

bool load_experiment()
{
    std::string name, path1, path2;
    Xform poses[3];
    if (!choose_experiment_file(name) || !read_experiment_paths(name, path1, path2) ||
        !read_stored_poses(name, poses) || !load_stored_meshes(path1, path2))
        return false;

    ViewRecord &views = *g_app->views;
    views.initial_xf = poses[0];
    views.icp_xf = poses[1];
    views.color_icp_xf = poses[2];
    set_enabled(g_icp_position_radio, true);
    set_enabled(g_color_icp_position_radio, true);
    g_app->experiment->view2->xf = views.initial_xf;
    g_app->position = 0;
    center_views();
    GLUI_Master.sync_live_all();
    return true;
}

void load_experiment_button(int)
{
    if (!load_experiment())
        printf("imposible cargar el ensayo almacenado\n");
}
