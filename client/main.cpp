// The client program: the units start, the main window opens and the
// message loop runs; after the window has closed (stopping the play field
// and the workers) the units finish.
#include <QApplication>

#include "client/client_init.h"
#include "client/field/main_form.h"
#include "client/net/network_thread.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    zarvo::InitClientUnits();
    // The network thread belongs to the program (test programs that build a
    // whole client world leave it stopped).
    zarvo::StartNetworkThread();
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
