#pragma once
// Modal prompts of the programs: message boxes, the open and save file
// dialogs and the one-line input query. Every such prompt goes through the
// one installed UiPrompts, so tests install a ScriptedUiPrompts that answers
// from a queue and records what was asked, and no test ever blocks on a
// modal window.
//
// Texts are QStrings; "\r" inside a message text is a line break, as the
// programs write it. GUI thread only (other threads post to it first).

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

enum class PromptIcon { None, Information, Warning, Error, Confirmation };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
// The button that closed a message box (the values of the system's ids).
enum class PromptResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// One "description" / "pattern" pair of a file dialog's filter list.
struct FileFilter {
    QString Description;
    QString Pattern;
};

struct FileDialogRequest {
    QString Title;
    std::vector<FileFilter> Filters;
    // 1-based index of the filter chosen first.
    int FilterIndex = 1;
    // Appended (with a dot) to a typed name without an extension.
    QString DefaultExtension;
    QString InitialName;
};

class UiPrompts {
public:
    virtual ~UiPrompts() = default;

    // A modal message box; answers the button pressed. A box closed without
    // a button answers Cancel (or Ok when Ok is its only button).
    virtual PromptResult MessageBox(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                                    PromptButtons buttons) = 0;
    // The file chosen, or nothing on cancel.
    virtual std::optional<QString> OpenFileName(QWidget* owner, const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SaveFileName(QWidget* owner, const FileDialogRequest& request) = 0;
    // Asks for one line of text, preset to value; nothing on cancel.
    virtual std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                              const QString& value) = 0;

    // A message box captioned after its icon ("Information", "Warning",
    // "Error", "Confirmation"), as the programs' error and question boxes are.
    PromptResult MessageDlg(QWidget* owner, const QString& text, PromptIcon icon, PromptButtons buttons);
};

// The caption a box of that icon gets from MessageDlg.
QString PromptCaption(PromptIcon icon);
// The text as a box shows it: a "\r" not followed by "\n" becomes a line
// break.
QString DisplayText(const QString& text);

// The real prompts: QMessageBox, QFileDialog and QInputDialog.
class QtUiPrompts : public UiPrompts {
public:
    PromptResult MessageBox(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                            PromptButtons buttons) override;
    std::optional<QString> OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value) override;
};

// The prompts in use: the Qt ones unless another was installed.
UiPrompts& Prompts();
// Installs prompts (nullptr restores the Qt ones); answers the previous.
UiPrompts* SetPrompts(UiPrompts* prompts);

// A test double: every prompt is recorded, and answered from the queue of
// its kind. A message box with no queued answer answers Cancel (Ok for a
// box with only Ok); a file dialog or query with no queued answer is
// cancelled.
class ScriptedUiPrompts : public UiPrompts {
public:
    enum class Kind { Message, Open, Save, Query };
    struct Asked {
        Kind What = Kind::Message;
        QString Text;
        QString Caption;
        PromptIcon Icon = PromptIcon::None;
        PromptButtons Buttons = PromptButtons::Ok;
        FileDialogRequest File;
        QString Value;
        // The window the prompt stands over.
        QWidget* Owner = nullptr;
    };

    PromptResult MessageBox(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                            PromptButtons buttons) override;
    std::optional<QString> OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value) override;

    void QueueMessageAnswer(PromptResult r) { messages_.push_back(r); }
    // nullopt queues a cancel.
    void QueueOpenAnswer(const std::optional<QString>& name) { opens_.push_back(Answer::Of(name)); }
    void QueueSaveAnswer(const std::optional<QString>& name) { saves_.push_back(Answer::Of(name)); }
    void QueueQueryAnswer(const std::optional<QString>& text) { queries_.push_back(Answer::Of(text)); }

    const std::vector<Asked>& AskedPrompts() const { return asked_; }
    // The prompts of one kind, in order.
    std::vector<Asked> AskedOf(Kind kind) const;
    void ClearAsked() { asked_.clear(); }

private:
    struct Answer {
        bool Given = false;
        QString Text;
        static Answer Of(const std::optional<QString>& t) { return t ? Answer{true, *t} : Answer{}; }
    };
    static std::optional<QString> Take(std::deque<Answer>& queue);

    std::vector<Asked> asked_;
    std::deque<PromptResult> messages_;
    std::deque<Answer> opens_;
    std::deque<Answer> saves_;
    std::deque<Answer> queries_;
};

// Scoped installation for tests.
class ScopedPrompts {
public:
    explicit ScopedPrompts(UiPrompts& p) : previous_(SetPrompts(&p)) {}
    ~ScopedPrompts() { SetPrompts(previous_); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    UiPrompts* previous_;
};

}  // namespace platform
