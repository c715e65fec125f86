#pragma once
// The client's two small dialogs: the settings dialog ("Settings...": the
// player's name and the frame rate) and the properties dialog ("System
// Properties": the server and the counts of things in the current map).
// Both close with Cancel on Escape. GUI thread only.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace zarvo {

class TSettingsForm : public QDialog {
public:
    explicit TSettingsForm(QWidget* parent = nullptr);

    // The frame-rate description for a scroll position: 0 "Minimum", 1..9
    // the position and "%", 10 "Maximum (Default)".
    static QString FrameRateDescription(int position);

    // Handlers.
    void sbFrameRateChange();
    // Before a key reaches the name box: "&Ok" is enabled exactly when the
    // box is not empty.
    void edNameKeyPress();

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsNetwork = nullptr;
    QWidget* tsGraphics = nullptr;
    QLabel* lName = nullptr;
    QLineEdit* edName = nullptr;
    QLabel* lFrameRate = nullptr;
    QScrollBar* sbFrameRate = nullptr;
    QLabel* lFrameRateDescription = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

class TPropertiesForm : public QDialog {
public:
    explicit TPropertiesForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* bOk = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Centres a dialog on the screen it is on.
void CentreOnScreen(QWidget* dialog);

}  // namespace zarvo
