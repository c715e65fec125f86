/*
 * Puts every modal question behind one replaceable object. Callers fetch it through Prompts(),
 * which falls back to a static Qt implementation while the shared pointer is null, and
 * SetPrompts() swaps that pointer. The Qt class builds a dialog per call, blocks until it closes
 * and translates the outcome into PromptResult or an optional string. The scripted class opens no
 * window: it appends the request to one shared log, then pops a reply from the queue for that kind
 * of prompt.
 */
#include "platform/ui_prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <atomic>

namespace platform {

namespace {

QtUiPrompts g_qtPrompts;
// Null stands for g_qtPrompts. The pointer is not owned: whoever installs an object must keep it
// alive until another is installed.
std::atomic<UiPrompts*> g_prompts{nullptr};

QMessageBox::Icon QtIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Warning: return QMessageBox::Warning;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::Confirmation: return QMessageBox::Question;
        case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The file dialog's filter texts: a description that already names its
// pattern in brackets is used as it stands.
QStringList NameFilters(const FileDialogRequest& request) {
    QStringList filters;
    for (const FileFilter& f : request.Filters) {
        // Qt separates patterns inside the brackets by spaces, so "Logs" with "*.txt;*.log"
        // becomes "Logs (*.txt *.log)". The replacement works on a copy because the test below
        // also looks for the original spelling.
        QString pattern = QString(f.Pattern).replace(';', ' ');
        if (f.Description.contains('(' + f.Pattern + ')') || f.Description.contains('(' + pattern + ')'))
            filters << f.Description;
        else
            filters << f.Description + " (" + pattern + ")";
    }
    return filters;
}

// Shared body of the open and save prompts; save switches the accept mode and whether the file
// must already exist. Cancelling and an empty selection both come back as nullopt, so a returned
// value is always an entry of the dialog's selection.
std::optional<QString> RunFileDialog(QWidget* owner, const FileDialogRequest& request, bool save) {
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Saving writes without asking, as the programs always did.
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters = NameFilters(request);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Turns the 1-based request into a list position: 2 picks filters[1]. Zero, negative or
        // too large values fail the range check and leave the dialog's own initial choice. The
        // filters must be set before one of them can be selected.
        int index = request.FilterIndex - 1;
        if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    if (!request.DefaultExtension.isEmpty()) dialog.setDefaultSuffix(request.DefaultExtension);
    if (!request.InitialName.isEmpty()) dialog.selectFile(request.InitialName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

}  // namespace

QString PromptCaption(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information: return QStringLiteral("Information");
        case PromptIcon::Warning: return QStringLiteral("Warning");
        case PromptIcon::Error: return QStringLiteral("Error");
        case PromptIcon::Confirmation: return QStringLiteral("Confirmation");
        case PromptIcon::None: break;
    }
    // PromptIcon::None gives a null string, so MessageDlg passes an empty caption for it.
    return {};
}

// Copies character by character, changing only a lone "\r": "a\rb\r\nc" becomes "a\nb\r\nc". The
// output has the same length as the input, which is why one reserve is enough.
QString DisplayText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The length test comes first so that a "\r" at the very end counts as lone without
        // reading past the text.
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            out += '\n';
        else
            out += text[i];
    }
    return out;
}

// Not virtual itself, but it calls the virtual MessageBox, so an installed double sees these boxes
// too, with the derived caption.
PromptResult UiPrompts::MessageDlg(QWidget* owner, const QString& text, PromptIcon icon, PromptButtons buttons) {
    return MessageBox(owner, text, PromptCaption(icon), icon, buttons);
}

PromptResult QtUiPrompts::MessageBox(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                                     PromptButtons buttons) {
    QMessageBox box(QtIcon(icon), caption, DisplayText(text), QMessageBox::NoButton, owner);
    switch (buttons) {
        case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case PromptButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // clickedButton() can be null, and that is mapped to NoButton before the lookup. Both NoButton
    // and Cancel take the default branch to the final return.
    switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
        case QMessageBox::Ok: return PromptResult::Ok;
        case QMessageBox::Yes: return PromptResult::Yes;
        case QMessageBox::No: return PromptResult::No;
        default: break;
    }
    return buttons == PromptButtons::Ok ? PromptResult::Ok : PromptResult::Cancel;
}

std::optional<QString> QtUiPrompts::OpenFileName(QWidget* owner, const FileDialogRequest& request) {
    return RunFileDialog(owner, request, false);
}

std::optional<QString> QtUiPrompts::SaveFileName(QWidget* owner, const FileDialogRequest& request) {
    return RunFileDialog(owner, request, true);
}

std::optional<QString> QtUiPrompts::InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                               const QString& value) {
    bool ok = false;
    QString text = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, value, &ok);
    // The flag, not the text, tells cancel from accept: accepting an empty line returns an engaged
    // optional holding an empty string.
    if (!ok) return std::nullopt;
    return text;
}

UiPrompts& Prompts() {
    UiPrompts* p = g_prompts.load();
    return p ? *p : g_qtPrompts;
}

// The exchange swaps and reads in one atomic step. The result is null if the Qt prompts were in
// use, and passing that null back restores them, which ScopedPrompts relies on; nested scopes must
// therefore end in reverse order.
UiPrompts* SetPrompts(UiPrompts* prompts) { return g_prompts.exchange(prompts); }

// ----------------------------------------------------------------------------
// Test double
// ----------------------------------------------------------------------------

PromptResult ScriptedUiPrompts::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                                           PromptIcon icon, PromptButtons buttons) {
    Asked a;
    a.What = Kind::Message;
    a.Owner = owner;
    a.Text = text;
    a.Caption = caption;
    a.Icon = icon;
    a.Buttons = buttons;
    // Recorded before the queue is consulted, so a prompt without a scripted answer still shows up
    // in the log. The text is stored as passed, without DisplayText.
    asked_.push_back(a);
    if (!messages_.empty()) {
        PromptResult r = messages_.front();
        messages_.pop_front();
        // The queued answer is returned unchecked against the buttons, so a script can reply Yes
        // to an Ok box.
        return r;
    }
    return buttons == PromptButtons::Ok ? PromptResult::Ok : PromptResult::Cancel;
}

std::optional<QString> ScriptedUiPrompts::OpenFileName(QWidget* owner, const FileDialogRequest& request) {
    Asked a;
    a.What = Kind::Open;
    a.Owner = owner;
    a.Caption = request.Title;
    a.File = request;
    asked_.push_back(a);
    return Take(opens_);
}

std::optional<QString> ScriptedUiPrompts::SaveFileName(QWidget* owner, const FileDialogRequest& request) {
    Asked a;
    a.What = Kind::Save;
    a.Owner = owner;
    a.Caption = request.Title;
    a.File = request;
    asked_.push_back(a);
    return Take(saves_);
}

std::optional<QString> ScriptedUiPrompts::InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                                     const QString& value) {
    Asked a;
    a.What = Kind::Query;
    a.Owner = owner;
    a.Caption = caption;
    a.Text = prompt;
    a.Value = value;
    asked_.push_back(a);
    return Take(queries_);
}

// An empty queue and a queued cancel both yield nullopt, but only the cancel uses up an entry.
// Given keeps a queued empty string distinct from a cancel.
std::optional<QString> ScriptedUiPrompts::Take(std::deque<Answer>& queue) {
    if (queue.empty()) return std::nullopt;
    Answer a = queue.front();
    queue.pop_front();
    if (!a.Given) return std::nullopt;
    return a.Text;
}

// Returns copies, which stay valid after ClearAsked() or further prompts, unlike the reference
// from AskedPrompts().
std::vector<ScriptedUiPrompts::Asked> ScriptedUiPrompts::AskedOf(Kind kind) const {
    std::vector<Asked> out;
    for (const Asked& a : asked_)
        if (a.What == kind) out.push_back(a);
    return out;
}

}  // namespace platform
