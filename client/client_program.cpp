#include "client/client_program.h"

#include <QApplication>

#include "client/client_init.h"
#include "client/field/main_form.h"
#include "client/net/network_thread.h"
#include "platform/exit_guard.h"

namespace zarvo {

int RunClientProgram(int argc, char** argv, const std::function<void(TMainForm&)>& shown) {
    // A lost display or peer is reported by the failing write, never by a
    // signal that ends the client on the spot.
    platform::IgnoreBrokenPipes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    InitClientUnits();
    // The network thread belongs to the program (test programs that build a
    // whole client world leave it stopped).
    StartNetworkThread();
    int result = 0;
    {
        TMainForm form;
        form.show();
        form.activateWindow();
        if (shown) shown(form);
        result = QApplication::exec();
    }
    FinalizeClientUnits();
    return result;
}

}  // namespace zarvo
