/*
 * Runs the lobby's main window, a sorted list of found games above an embedded chat window, and
 * the dialog that asks for a channel name. Window and dialog are made on first use, kept in
 * function-local statics and freed by FinalizeLobbyWindows. InitLobbyWindows installs gateway
 * handlers and the hooks that show, refresh and close the lobby. A game listed by the server goes
 * from ServerGameReceived into the shared game list, then a posted call makes the form rebuild its
 * rows from a snapshot. A double click hands the chosen game's index to the gateway and hides the
 * window.
 */
#include "client/net/lobby_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "client/field/interface_hooks.h"
#include "client/net/chat_window.h"
#include "client/net/lobby_messages.h"
#include "client/net/message_types.h"
#include "engine/qt/unicode_edit.h"
#include "platform/text.h"
#include "platform/ui_prompts.h"

namespace zarvo {

namespace {

QString ToQString(std::u16string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns a reference to the pointer itself, so callers both test it and assign through it. It is
// null until ShowLobbyWindowOf makes the form and again after FinalizeLobbyWindows.
TZarvoNetForm*& FormInstance() {
    static TZarvoNetForm* form = nullptr;
    return form;
}

TJoinChannelForm*& DialogInstance() {
    static TJoinChannelForm* dialog = nullptr;
    return dialog;
}

// Black with a white bold font, as the lobby's windows are.
void PaintLobbyColours(QWidget* w) {
    QPalette p = w->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, Qt::white);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// Uses the widget's current width and height, so call it after the size has been set. Without a
// primary screen the widget stays where it is.
void CentreOnScreen(QWidget* w) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

// The item of the games list: sorted by its text, ignoring case.
class TGameItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // QListWidget calls this to place items while sorting is enabled, which the form switches on
    // before it adds a row.
    bool operator<(const QListWidgetItem& other) const override {
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

// The item data slot where RefreshGamesList keeps a game's address as an integer and
// lbFoundGamesDblClick finds it again.
constexpr int kGameRole = Qt::UserRole + 1;
constexpr int kItemHeight = 16;

// lbFoundGamesDrawItem: dark red rows at even indexes, dark green at odd
// ones, the text one pixel in from the corner.
class TGamesListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        // The colour follows the row's position, not the game, so the stripes still alternate
        // after sorting puts a new game in between.
        const QColor fill = index.row() % 2 == 0 ? QColor(0x44, 0, 0) : QColor(0, 0x33, 0);
        painter->fillRect(option.rect, fill);
        painter->setPen(option.state & QStyle::State_Selected ? Qt::yellow : Qt::white);
        painter->setFont(option.font);
        const QRect textRect = option.rect.adjusted(1, 1, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

}  // namespace

// ============================================================================
// TJoinChannelForm
// ============================================================================

TJoinChannelForm::TJoinChannelForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Join Channel"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    PaintLobbyColours(this);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Channel Name:"), this);
    edtChannel = new vn3d::TZarvoEdit(this);
    edtChannel->setObjectName(QStringLiteral("edtChannel"));
    // Only key-down notifications reach edtChannelKeyDown; the others are answered with 0.
    edtChannel->OnNotify = [this](vn3d::TZarvoEdit&, std::uint32_t message, std::uint32_t key, std::int32_t) {
        return message == vn3d::kCnKeyDown ? edtChannelKeyDown(key) : 0;
    };
    auto* buttons = new QHBoxLayout();
    bOk = new QPushButton(QStringLiteral("&Ok"), this);
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    layout->addWidget(Label1);
    layout->addWidget(edtChannel);
    layout->addLayout(buttons);
    // The size hint is right only once the layout holds its widgets, and centring needs the final
    // size, so these two steps come last.
    setFixedSize(sizeHint());
    CentreOnScreen(this);
}

// Return and Escape end the dialog like its Ok and Cancel buttons and give 1; other keys give 0.
int TJoinChannelForm::edtChannelKeyDown(std::uint32_t key) {
    if (key == vn3d::kVkReturn) {
        done(QDialog::Accepted);
        return 1;
    }
    if (key == vn3d::kVkEscape) {
        done(QDialog::Rejected);
        return 1;
    }
    return 0;
}

// ============================================================================
// TZarvoNetForm
// ============================================================================

TZarvoNetForm::TZarvoNetForm() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Zarvo-Net"));
    PaintLobbyColours(this);
    resize(534, 420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    layout->addWidget(Splitter1);

    TopPanel = new QWidget(Splitter1);
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(4, 4, 4, 4);
    Label1 = new QLabel(QStringLiteral("Searching for games..."), TopPanel);
    lbFoundGames = new QListWidget(TopPanel);
    lbFoundGames->setFrameShape(QFrame::NoFrame);
    // A view does not take ownership of its delegate, so the list is passed as parent to have the
    // delegate deleted with it.
    lbFoundGames->setItemDelegate(new TGamesListDelegate(lbFoundGames));
    lbFoundGames->setSortingEnabled(true);
    lbFoundGames->setUniformItemSizes(true);
    auto* row = new QHBoxLayout();
    bRefreshFoundGamesList = new QPushButton(QStringLiteral("&Refresh"), TopPanel);
    bRefreshFoundGamesList->setFlat(true);
    bJoinChannel = new QPushButton(QStringLiteral("&Join Channel..."), TopPanel);
    bJoinChannel->setFlat(true);
    row->addWidget(bRefreshFoundGamesList);
    row->addWidget(bJoinChannel);
    row->addStretch(1);
    top->addWidget(Label1);
    top->addWidget(lbFoundGames, 1);
    top->addLayout(row);
    Splitter1->addWidget(TopPanel);

    connect(lbFoundGames, &QListWidget::itemDoubleClicked, this, [this] { lbFoundGamesDblClick(); });
    connect(bRefreshFoundGamesList, &QPushButton::clicked, this, [this] { bRefreshFoundGamesListClick(); });
    connect(bJoinChannel, &QPushButton::clicked, this, [this] { bJoinChannelClick(); });

    // FormCreate adds the chat window as the splitter's second pane, so it must run before
    // setSizes gives out two heights: at 420 high, 169 for the games and 251 for the chat.
    FormCreate();
    Splitter1->setSizes({169, height() - 169});
    CentreOnScreen(this);
}

// Removes the two handlers FormCreate installed. The gateway may already be gone, hence the test.
TZarvoNetForm::~TZarvoNetForm() {
    if (TZarvoNetGateway* gateway = NetGateway()) {
        gateway->SetOnFoundGame(nullptr);
        gateway->SetOnServerGame(nullptr);
    }
}

void TZarvoNetForm::FormCreate() {
    // Shows the games already known; later ones arrive through the handlers. Those are installed
    // before the connection is requested, so that a listing sent right after connecting finds them
    // in place.
    RefreshGamesList();
    if (TZarvoNetGateway* gateway = NetGateway()) {
        gateway->SetOnFoundGame(GameFound);
        gateway->SetOnServerGame(ServerGameReceived);
        gateway->RequestServerConnect();
    }
    ChatWindow = new TZarvoNetChatWindow(Splitter1);
    Splitter1->addWidget(ChatWindow);
    ChatWindow->show();
    ChatWindow->SetChannel(u"General");
}

void TZarvoNetForm::FormShow() {
    // Sets the same channel again when the window is shown with ChannelSet off. FormClose is the
    // counterpart, resetting the chat window's flags.
    if (ChatWindow && !ChatWindow->ChannelSet) ChatWindow->SetChannel(ChatWindow->Channel);
}

void TZarvoNetForm::FormClose() {
    if (ChatWindow) ChatWindow->ResetFlags();
}

void TZarvoNetForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormShow();
}

void TZarvoNetForm::closeEvent(QCloseEvent* e) {
    // Closing only hides the window; it is made once.
    FormClose();
    QWidget::closeEvent(e);
}

void TZarvoNetForm::RefreshGamesList() {
    // The rows hold bare addresses taken from the refs in shownGames_, so rows and refs are
    // cleared and refilled together. Clear the rows first, or they would briefly point at games
    // whose refs have been let go.
    lbFoundGames->clear();
    shownGames_.clear();
    if (TFoundGameList* games = FoundGames()) shownGames_ = games->Snapshot();
    for (const TFoundGameRef& game : shownGames_) {
        // The item is made without a parent; addItem hands it to the list, which deletes it on
        // clear().
        auto* item = new TGameItem(ToQString(game->DisplayText()));
        item->setData(kGameRole, QVariant::fromValue(reinterpret_cast<quintptr>(game.get())));
        lbFoundGames->addItem(item);
    }
}

std::vector<std::u16string> TZarvoNetForm::GameTexts() const {
    std::vector<std::u16string> texts;
    for (int i = 0; i < lbFoundGames->count(); ++i) texts.push_back(lbFoundGames->item(i)->text().toStdU16String());
    return texts;
}

void TZarvoNetForm::lbFoundGamesDblClick() {
    QListWidgetItem* item = lbFoundGames->currentItem();
    if (!item) return;
    // The address only serves to look the game up. Its index is asked for at the moment of the
    // click, since the row number follows the sorted view and the shared list may have changed
    // since the snapshot.
    const auto* game = reinterpret_cast<const TFoundGame*>(item->data(kGameRole).value<quintptr>());
    TFoundGameList* games = FoundGames();
    TZarvoNetGateway* gateway = NetGateway();
    if (games && gateway) gateway->SelectGame(games->IndexOf(game));
    // Hides even when no game could be selected. hide() sends no close event, so FormClose does
    // not run here and the chat window's flags are left alone.
    hide();
}

void TZarvoNetForm::bRefreshFoundGamesListClick() {
    // Empties the view, its refs and the shared list before asking for games again, so that only
    // fresh answers fill it. Without a gateway the list just stays empty.
    lbFoundGames->clear();
    shownGames_.clear();
    if (TFoundGameList* games = FoundGames()) games->Clear();
    TZarvoNetGateway* gateway = NetGateway();
    if (!gateway) return;
    gateway->RequestDiscovery();
    // Without a lobby connection (it could not be made, or the server
    // closed it) the refresh asks for it again.
    if (!gateway->SendLobbyCommand(msgRequestGameList)) gateway->RequestServerConnect();
}

void TZarvoNetForm::bJoinChannelClick() {
    TZarvoNetGateway* gateway = NetGateway();
    // Checked before the dialog opens, so no name is asked for that could not be joined.
    if (!gateway || !gateway->NetworkReady() || !gateway->Connected()) {
        platform::Prompts().MessageDlg(this, QStringLiteral("Error: ZarvoNet not found"), platform::PromptIcon::Error,
                                       platform::PromptButtons::Ok);
        return;
    }
    // The dialog is made once, without a parent, and reused until FinalizeLobbyWindows deletes it.
    // Its text is cleared on each use because it still holds the last name typed.
    if (!DialogInstance()) DialogInstance() = new TJoinChannelForm();
    TJoinChannelForm* dialog = DialogInstance();
    dialog->edtChannel->SetText(u"");
    if (dialog->exec() != QDialog::Accepted) return;
    const std::u16string name = platform::Trim(dialog->edtChannel->GetText());
    if (name.empty()) return;
    // A "#" anywhere is refused, so both "#den" and "de#n" bring up the message, while an empty
    // name ends quietly.
    if (name.find(u'#') != std::u16string::npos) {
        platform::Prompts().MessageDlg(this, QStringLiteral("Invalid channel name"), platform::PromptIcon::Error,
                                       platform::PromptButtons::Ok);
        return;
    }
    // A channel that already has a window gets that window brought up instead of a second one.
    if (TZarvoNetChatWindow* window = FindChatWindow(name)) {
        ShowChatWindow(window);
        return;
    }
    auto* window = new TZarvoNetChatWindow(nullptr);
    window->show();
    window->SetChannel(name);
}

// ============================================================================
// Network thread procedures
// ============================================================================

void GameFound() {
    // The list widgets may only be touched on the GUI thread, so the refresh is posted. The form
    // is looked up when the posted call runs, not now, so one that is missing by then is simply
    // skipped.
    PostToLobbyWindows([] {
        if (TZarvoNetForm* form = FormInstance()) form->RefreshGamesList();
    });
}

void ServerGameReceived(std::span<const std::uint8_t> message) {
    const std::optional<TServerGame> listed = ReadServerGameMessage(message);
    TFoundGameList* games = FoundGames();
    if (!listed || !games) return;
    TFoundGame game;
    game.FoundOnLAN = 0;
    game.Name = listed->Name;
    game.AddressText = listed->AddressText;
    // The game has to be in the shared list before GameFound posts the refresh, because the
    // refresh shows only what its snapshot contains.
    games->Add(std::move(game));
    GameFound();
}

// ============================================================================
// Unit state
// ============================================================================

TZarvoNetForm* ZarvoNetForm() { return FormInstance(); }

TJoinChannelForm* JoinChannelForm() { return DialogInstance(); }

void ShowLobbyWindowOf(QWidget*) {
    // The first call builds the form, which also installs its game handlers and requests the
    // server connection. Later calls only show the same form again; the widget argument is
    // ignored.
    if (!FormInstance()) FormInstance() = new TZarvoNetForm();
    TZarvoNetForm* form = FormInstance();
    form->show();
    form->raise();
    form->activateWindow();
}

void InitLobbyWindows() {
    // Posting starts before any handler is installed, and FinalizeLobbyWindows mirrors this by
    // stopping it last.
    StartLobbyPosting();
    if (TZarvoNetGateway* gateway = NetGateway()) {
        // The procedures every chat window installs, installed before the
        // first connection can be made.
        gateway->SetOnLobbyMessage(RouteLobbyMessage);
        gateway->SetOnConnected(RejoinChannels);
    }
    ShowLobbyWindow = ShowLobbyWindowOf;
    // Refreshes directly, without posting, so this hook has to be called on the GUI thread. It
    // does nothing until the form exists.
    RefreshLobbyGamesList = [] {
        if (TZarvoNetForm* form = FormInstance()) form->RefreshGamesList();
    };
    CloseLobbyWindows = CloseLobbyWindowsOfProgram;
}

void CloseLobbyWindowsOfProgram() {
    for (TZarvoNetChatWindow* window : OpenChatWindows())
        if (!window->Embedded()) window->close();
    if (TZarvoNetForm* form = FormInstance()) form->close();
}

void FinalizeLobbyWindows() {
    // Hooks and handlers are detached before any window is destroyed, so neither the program nor
    // the gateway starts new work on windows that are going away. The form's own two handlers are
    // cleared here as well, ahead of its destructor.
    ShowLobbyWindow = nullptr;
    RefreshLobbyGamesList = nullptr;
    CloseLobbyWindows = nullptr;
    if (TZarvoNetGateway* gateway = NetGateway()) {
        gateway->SetOnLobbyMessage(nullptr);
        gateway->SetOnConnected(nullptr);
        gateway->SetOnFoundGame(nullptr);
        gateway->SetOnServerGame(nullptr);
    }
    CloseAllChatWindows();
    // Deleting null does nothing, so this also holds when the lobby was never opened. Resetting
    // the pointers lets the lookups above report that no window exists.
    delete FormInstance();
    FormInstance() = nullptr;
    delete DialogInstance();
    DialogInstance() = nullptr;
    StopLobbyPosting();
}

}  // namespace zarvo
