// The DXF reader in the main window: its load log, its progress dialog with
// Cancel and its error boxes.

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "editor/dxf_reader.h"
#include "editor/editor_units.h"
#include "editor/main_form.h"
#include "editor/small_dialogs.h"
#include "platform/text.h"
#include "platform/ui_prompts.h"

namespace vantor {

namespace {

// The GUI processes its pending events at every this many checks of the
// reading loops: often enough for Cancel to answer at once, rarely enough
// not to slow a long file down.
constexpr int kChecksPerEventPass = 64;

}  // namespace

vn3d::TModelPtr LoadDxf(TMainForm& form, const std::u16string& fileName) {
    form.Cancelled = false;
    TProgressForm* progress = form.ProgressForm;
    int checks = 0;
    TDxfLoadHooks hooks;
    hooks.Log = [&form](const std::string& line) {
        form.AddLoadLog(QString::fromStdU16String(platform::Cp1252ToUtf16(line)));
    };
    hooks.ShowProgress = [progress](const std::u16string& name) {
        if (!progress) return;
        progress->stLoading->setText(QStringLiteral("Loading: ") + QString::fromStdU16String(name));
        progress->Pb->setValue(0);
        // While the file loads only the progress dialog takes input, so no
        // command runs half-way through the load.
        progress->setWindowModality(Qt::ApplicationModal);
        progress->show();
    };
    hooks.SetProgress = [progress](int percent) {
        if (progress) progress->Pb->setValue(percent);
    };
    hooks.HideProgress = [progress] {
        if (progress) progress->hide();
    };
    hooks.Cancelled = [&form, &checks] {
        if (++checks >= kChecksPerEventPass) {
            checks = 0;
            QCoreApplication::processEvents();
        }
        return form.Cancelled;
    };
    hooks.ErrorBox = [&form](const std::u16string& text) {
        platform::Prompts().MessageDlg(&form, QString::fromStdU16String(text), platform::PromptIcon::Error,
                                       platform::PromptButtons::Ok);
    };
    return LoadDxfFile(fileName, hooks);
}

void InitDxfReaderUnit() { LoadDxfProc = &LoadDxf; }

}  // namespace vantor
