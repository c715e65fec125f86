// The client program: the units start, the main window opens and the
// message loop runs; after the window has closed (stopping the play field
// and the workers) the units finish.
#include <QApplication>

#include "client/client_init.h"
#include "client/field/main_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    zarvo::InitClientUnits();
    int result = 0;
    {
        zarvo::TMainForm form;
        form.show();
        form.activateWindow();
        result = QApplication::exec();
    }
    zarvo::FinalizeClientUnits();
    return result;
}
