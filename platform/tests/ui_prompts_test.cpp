#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "platform/ui_prompts.h"

namespace platform {
namespace {

// Runs action on the next modal widget as soon as the event loop shows it.
template <class W>
void AnswerNextModal(std::function<void(W*)> action) {
    // The action is captured by value because this function returns before the timer fires. What
    // the action itself refers to must live until the prompt returns.
    QTimer::singleShot(0, [action] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        // Leaves only the lambda, before the action could use a null pointer.
        ASSERT_NE(w, nullptr) << "no modal widget of the expected kind";
        action(w);
    });
}

TEST(UiPrompts, DisplayTextBreaksLinesAtCarriageReturns) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A lone carriage return becomes a line feed, also at the end of the text, while a CR LF pair
    // stays as it is.
    for (auto [in, out] : {Case{"This file has been modified\rSave?", "This file has been modified\nSave?"},
                           Case{"a\r\nb", "a\r\nb"}, Case{"end\r", "end\n"}, Case{"", ""}})
        EXPECT_EQ(DisplayText(in), QString(out)) << in;
}

TEST(UiPrompts, CaptionsFollowTheIcon) {
    EXPECT_EQ(PromptCaption(PromptIcon::Information), "Information");
    EXPECT_EQ(PromptCaption(PromptIcon::Error), "Error");
    EXPECT_EQ(PromptCaption(PromptIcon::Confirmation), "Confirmation");
    EXPECT_EQ(PromptCaption(PromptIcon::Warning), "Warning");
    EXPECT_EQ(PromptCaption(PromptIcon::None), "");
}

TEST(UiPrompts, QtMessageBoxAnswersTheButtonPressed) {
    QtUiPrompts prompts;
    struct Case {
        QMessageBox::StandardButton press;
        PromptResult expected;
    };
    for (auto [press, expected] : {Case{QMessageBox::Yes, PromptResult::Yes}, Case{QMessageBox::No, PromptResult::No},
                                   Case{QMessageBox::Cancel, PromptResult::Cancel}}) {
        // Lives outside the lambda so that the text can be checked after the box has closed.
        QString seenText;
        AnswerNextModal<QMessageBox>([&seenText, press](QMessageBox* box) {
            seenText = box->text();
            box->button(press)->click();
        });
        EXPECT_EQ(prompts.MessageBox(nullptr, "Modified\rSave?", "Vantor", PromptIcon::Information,
                                     PromptButtons::YesNoCancel),
                  expected);
        // Shows that the box displays the text with its carriage return already turned into a line
        // feed.
        EXPECT_EQ(seenText, "Modified\nSave?");
    }
}

TEST(UiPrompts, QtMessageBoxClosedWithEscapeAnswersCancelOrOk) {
    QtUiPrompts prompts;
    // Rejecting the dialog is what the Escape key does. The answer is Cancel where that button
    // exists, and Ok when Ok is the only button.
    AnswerNextModal<QMessageBox>([](QMessageBox* box) { box->reject(); });
    EXPECT_EQ(prompts.MessageBox(nullptr, "x", "c", PromptIcon::Error, PromptButtons::OkCancel), PromptResult::Cancel);
    AnswerNextModal<QMessageBox>([](QMessageBox* box) { box->reject(); });
    EXPECT_EQ(prompts.MessageBox(nullptr, "x", "c", PromptIcon::Error, PromptButtons::Ok), PromptResult::Ok);
}

TEST(UiPrompts, QtInputQueryAnswersTheTextOrNothing) {
    QtUiPrompts prompts;
    AnswerNextModal<QInputDialog>([](QInputDialog* d) {
        // The dialog must open with the default text before the answer replaces it.
        EXPECT_EQ(d->textValue(), "100.0");
        d->setTextValue("150");
        d->accept();
    });
    EXPECT_EQ(prompts.InputQuery(nullptr, "Zoom", "Enter zoom factor", "100.0"), std::optional<QString>("150"));
    // A rejected dialog answers nothing, even though the default text was there to return.
    AnswerNextModal<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_EQ(prompts.InputQuery(nullptr, "Zoom", "Enter zoom factor", "1"), std::nullopt);
}

TEST(UiPrompts, QtSaveDialogAddsTheDefaultExtension) {
    QtUiPrompts prompts;
    QString dir = QDir::tempPath();
    FileDialogRequest request;
    request.Title = "Save";
    request.Filters = {{"Custom Graphics Model (*.cgm)", "*.cgm"}, {"Drawing eXchange Format (*.dxf)", "*.dxf"}};
    request.DefaultExtension = "cgm";
    // The folder part decides where the dialog opens; the name x is replaced by the one typed
    // below.
    request.InitialName = dir + "/x";
    AnswerNextModal<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Save");
        EXPECT_EQ(d->nameFilters().size(), 2);
        // The first filter in the request is the one preselected.
        EXPECT_EQ(d->selectedNameFilter(), "Custom Graphics Model (*.cgm)");
        d->findChild<QLineEdit*>()->setText("model");
        // Called by name through the meta-object system because accept is protected in
        // QFileDialog.
        QMetaObject::invokeMethod(d, "accept");
    });
    auto chosen = prompts.SaveFileName(nullptr, request);
    ASSERT_TRUE(chosen.has_value());
    // The typed name has no extension, so the default cgm is added with its dot.
    EXPECT_TRUE(chosen->endsWith("/model.cgm")) << chosen->toStdString();
}

TEST(UiPrompts, ScriptedPromptsAnswerFromTheQueueAndRecord) {
    ScriptedUiPrompts scripted;
    // From here to the end of the test, Prompts() leads to the scripted object.
    ScopedPrompts scope(scripted);
    // One answer is queued, so the first question uses it up and the second falls back to the
    // default.
    scripted.QueueMessageAnswer(PromptResult::No);
    EXPECT_EQ(Prompts().MessageDlg(nullptr, "Save?", PromptIcon::Information, PromptButtons::YesNoCancel),
              PromptResult::No);
    // Nothing queued: a question is cancelled, a plain box is acknowledged.
    EXPECT_EQ(Prompts().MessageDlg(nullptr, "Save?", PromptIcon::Information, PromptButtons::YesNoCancel),
              PromptResult::Cancel);
    EXPECT_EQ(Prompts().MessageDlg(nullptr, "Oops", PromptIcon::Error, PromptButtons::Ok), PromptResult::Ok);
    EXPECT_EQ(Prompts().OpenFileName(nullptr, {}), std::nullopt);
    // Stops the test on a wrong count, so that the indexing below stays in range. The open request
    // is recorded under its own kind and does not count here.
    ASSERT_EQ(scripted.AskedOf(ScriptedUiPrompts::Kind::Message).size(), 3u);
    // MessageDlg is given no caption; the recorded one follows from the icon.
    EXPECT_EQ(scripted.AskedPrompts()[0].Caption, "Information");
    EXPECT_EQ(scripted.AskedPrompts()[2].Caption, "Error");
    EXPECT_EQ(scripted.AskedOf(ScriptedUiPrompts::Kind::Open).size(), 1u);
}

}  // namespace
}  // namespace platform
