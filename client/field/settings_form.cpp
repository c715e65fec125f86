/*
 * Builds two fixed-size Qt dialogs in code and centres each one whenever it is shown. The settings
 * dialog ties its scroll bar to a text label and watches its name box through an event filter,
 * which decides whether the Ok button is enabled. The properties dialog is a read-only text box
 * with one button. Nothing here loads or stores the values: the controls are public members, and
 * the buttons only end the dialog as accepted or rejected.
 */
#include "client/field/settings_form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zarvo {

// Works with the frame geometry because move() places the outer frame, title bar included. An
// available area of 1920x1040 at (0, 0) and a frame of 400x300 put the top left corner at (760,
// 370). Without any screen the dialog stays where it is.
void CentreOnScreen(QWidget* dialog) {
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(area.center());
    dialog->move(frame.topLeft());
}

// ============================================================================
// Settings
// ============================================================================

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings..."));

    PageControl1 = new QTabWidget(this);
    // The pages start without a parent; addTab hands them to the tab widget, which then deletes
    // them with itself.
    tsNetwork = new QWidget;
    tsGraphics = new QWidget;
    PageControl1->addTab(tsNetwork, QStringLiteral("&Network"));
    PageControl1->addTab(tsGraphics, QStringLiteral("&Graphics"));

    lName = new QLabel(QStringLiteral("&Name:"), tsNetwork);
    edName = new QLineEdit(tsNetwork);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(220);
    // The buddy turns the ampersand in the label into a shortcut that moves the focus to the box;
    // without one the label would show it as a plain character.
    lName->setBuddy(edName);
    auto* network = new QVBoxLayout(tsNetwork);
    network->addWidget(lName);
    network->addWidget(edName);
    network->addStretch();

    lFrameRate = new QLabel(QStringLiteral("&Frame Rate"), tsGraphics);
    sbFrameRate = new QScrollBar(Qt::Horizontal, tsGraphics);
    sbFrameRate->setObjectName(QStringLiteral("sbFrameRate"));
    sbFrameRate->setRange(0, 10);
    // Qt's default page step of 10 would cross the whole range with one click beside the slider.
    sbFrameRate->setPageStep(1);
    lFrameRate->setBuddy(sbFrameRate);
    lFrameRateDescription = new QLabel(tsGraphics);
    lFrameRateDescription->setAlignment(Qt::AlignCenter);
    auto* graphics = new QVBoxLayout(tsGraphics);
    graphics->addWidget(lFrameRate);
    graphics->addWidget(sbFrameRate);
    graphics->addWidget(lFrameRateDescription);
    graphics->addStretch();

    bOk = new QPushButton(QStringLiteral("&Ok"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbFrameRate, &QScrollBar::valueChanged, this, [this] { sbFrameRateChange(); });
    edName->installEventFilter(this);
    // The bar starts at 0, so valueChanged has not fired yet; this call puts the first text,
    // "Minimum", under it.
    sbFrameRateChange();
}

// Positions outside the bar's range fall to the nearer end: -3 gives "Minimum" and 12 gives
// "Maximum (Default)".
QString TSettingsForm::FrameRateDescription(int position) {
    if (position <= 0) return QStringLiteral("Minimum");
    if (position >= 10) return QStringLiteral("Maximum (Default)");
    return QString::number(position) + QLatin1Char('%');
}

void TSettingsForm::sbFrameRateChange() { lFrameRateDescription->setText(FrameRateDescription(sbFrameRate->value())); }

void TSettingsForm::edNameKeyPress() { bOk->setEnabled(!edName->text().isEmpty()); }

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    // The box's text as it was before the key.
    if (watched == edName && event->type() == QEvent::KeyPress) edNameKeyPress();
    return QDialog::eventFilter(watched, event);
}

void TSettingsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at show time because the layout has settled the size by then; a dialog dragged aside is
    // centred again the next time it is shown.
    CentreOnScreen(this);
    // The name is what a first start asks for: opened on the "&Network"
    // page, the dialog takes typed keys into the name box, not into the
    // page tabs that come first in the tab order.
    if (PageControl1->currentWidget() == tsNetwork) edName->setFocus();
}

// ============================================================================
// Properties
// ============================================================================

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PropertiesForm"));
    setWindowTitle(QStringLiteral("System Properties"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    bOk = new QPushButton(QStringLiteral("&Ok"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
    setFixedSize(320, 240);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TPropertiesForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

}  // namespace zarvo
