#include "editor/editor_app.h"

#include <QApplication>
#include <QStringList>

#include <memory>

#include "editor/editor_units.h"
#include "editor/main_form.h"
#include "engine/engine_init.h"
#include "engine/model_drawing.h"
#include "platform/exit_guard.h"

namespace vantor {

namespace {

// How long the end through exit() waits for the view's threads: they watch
// their stop event at least every 100 ms.
constexpr int kEditorExitWaitMs = 2000;

}  // namespace

int RunVantor(int argc, char** argv, const std::function<void(TMainForm&)>& shown) {
    // From here until the view's threads have ended, an exit() from any
    // thread (the display layer calls it when the display goes away: the GUI
    // thread as its events report it, a view thread from inside a GL call)
    // tells the threads to stop and ends the process once, with exit's
    // status, before anything is destroyed under them.
    platform::ArmExitGuard(TEditorView::StopViewsForExit, kEditorExitWaitMs);
    // A write to the display's connection after the server went fails and
    // reaches the display layer, which ends the editor through the guard; a
    // SIGPIPE would end it at once, before the guard.
    platform::IgnoreBrokenPipes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantor 3D"));
    vn3d::engine::Init();
    // The editor shows dummies, bones and their links.
    vn3d::ShowAuxiliary = 1;
    InitEditorUnits();

    TMainFormOptions options;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) options.Parameters << args[i];
    int result = 0;
    {
        auto form = std::make_unique<TMainForm>(options);
        form->showMaximized();
        if (shown) shown(*form);
        result = app.exec();
        // The view's threads and GL context end with the window, before the
        // application does.
    }
    platform::DisarmExitGuard();
    vn3d::engine::Done();
    return result;
}

}  // namespace vantor
