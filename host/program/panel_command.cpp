// fxhost panel: the effect's parameter panel in a host window.
#include "host/driver/stop_handling.h"
#include "host/driver/system_text.h"
#include "host/panel_window/panel_window.h"
#include "host/panel_window/preview_image.h"
#include "host/panel_window/screenshot.h"
#include "host/program/commands.h"
#include "host/program/remembered_parameters.h"
#include "host/program/test_chart.h"
#include "host/run/whole_image_file.h"

namespace {

// Only the first input is previewed; without one, the test chart in the chosen colour model stands
// in. The full-size image is released on return, and only the scaled copy is kept.
bool PreviewImage(const CommandLine& line, Image* preview, std::string* error)
{
    Image image;
    if (line.inputs.empty()) {
        if (!MakeTestChart(line.model, &image)) {
            *error = "not enough memory for the test chart";
            return false;
        }
    } else if (!ReadImageFile(line.inputs[0], &image, error)) {
        return false;
    }
    *preview = ScaleToFit(image, kPreviewMaxWidth, kPreviewMaxHeight);
    // A scaled image without samples is taken as a failed allocation.
    if (preview->samples.empty()) {
        *error = "not enough memory for the preview";
        return false;
    }
    return true;
}

// The window has to be shown first, because the capture reads its client area back from the
// screen.
int SaveScreenshot(PanelWindow& window, const std::string& path)
{
    window.show();
    Image shot;
    std::string error;
    if (!CaptureClientArea(window.handle(), &shot)) {
        ReportError("cannot read the panel window back from the screen");
        return kExitFailure;
    }
    if (!WriteImageFile(path, shot, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    const LayoutRect& panel = window.layout().panel;
    PrintOut("screenshot " + std::to_string(shot.width) + " x " + std::to_string(shot.height) + " -> " + path +
             " (panel " + std::to_string(panel.width) + " x " + std::to_string(panel.height) + " at " +
             std::to_string(panel.left) + "," + std::to_string(panel.top) + ")\n");
    return kExitSuccess;
}

} // namespace

// Runs in one of three ways: forget the stored text, save a screenshot, or let the user work the
// panel. Only an accepted panel stores parameters.
int RunPanel(const CommandLine& line)
{
    InstallStopHandler();
    std::string error;
    EffectModule module;
    if (!module.load(line.effect, &error) || !module.hasParmsEntryPoints(&error) ||
        !module.hasEffectEntryPoints(&error)) {
        ReportError(error);
        return kExitFailure;
    }
    // Handled before any image is read, so forgetting needs no valid input. Finding nothing to
    // forget is still a success.
    if (line.forget) {
        bool forgotten = false;
        if (!ForgetParms(module.displayName(), &forgotten, &error)) {
            ReportError(error);
            return kExitFailure;
        }
        PrintOut(forgotten ? "forgot the parameters remembered for " + module.displayName() + "\n"
                           : "no parameters were remembered for " + module.displayName() + "\n");
        return kExitSuccess;
    }
    Image preview;
    if (!PreviewImage(line, &preview, &error)) {
        ReportError(error);
        return kExitFailure;
    }

    std::string parms = line.parms;
    // Parameters from the command line win, and the stored text is then not even looked up.
    const bool haveParms = line.parmsGiven || RecallParms(module.displayName(), &parms);
    // Declared after the module and the preview, so it is destroyed before them.
    PanelWindow window(module, preview);
    // A null pointer says that there is no text, which an empty string would not.
    if (!window.open(haveParms ? parms.c_str() : nullptr, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    if (!line.screenshot.empty())
        return SaveScreenshot(window, line.screenshot);

    window.show();
    std::string accepted;
    if (window.run(&accepted) != PanelEnding::Accepted) {
        ReportError("cancelled; no parameters accepted");
        return kExitStopped;
    }
    // Printed before it is stored, so the accepted text reaches the user even if the registry
    // write fails.
    PrintOut(accepted + "\n");
    if (!RememberParms(module.displayName(), accepted, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    return kExitSuccess;
}
