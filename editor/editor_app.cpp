#include "editor/editor_app.h"

#include <QApplication>
#include <QStringList>

#include <memory>

#include "editor/editor_units.h"
#include "editor/main_form.h"
#include "engine/engine_init.h"
#include "engine/model_drawing.h"

namespace vantor {

int RunVantor(int argc, char** argv) {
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
        result = app.exec();
        // The view's threads and GL context end with the window, before the
        // application does.
    }
    vn3d::engine::Done();
    return result;
}

}  // namespace vantor
