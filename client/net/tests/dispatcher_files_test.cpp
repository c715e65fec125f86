// The dispatcher's portraits and received files: a portrait picture set or
// asked for, portrait and model files received as a begin and a data
// message and what they refresh, and transfers that are refused without
// touching the file that was there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client/net/dispatcher.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/textures.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// The text starts at byte 16, after the header, and the image is one byte longer than header and
// name together: "Hero.BMP" has 8 characters, so its message is 25 bytes.
Bytes FileBegin(std::int32_t type, const std::string& name) {
    return TMessageImage(type, name.size() + 17).Text(16, name);
}

// The vector starts zero-filled, so the byte after the data stays 0. Three bytes of data give a
// message of 20 bytes: the data at offsets 16 to 18 and the zero at 19, with 20 as the size in the
// header.
Bytes FileData(std::int32_t type, const Bytes& data) {
    Bytes m(data.size() + 17, 0);
    WriteNetMessageHeader(m, {static_cast<std::uint32_t>(type), 0, static_cast<std::uint32_t>(m.size())});
    std::copy(data.begin(), data.end(), m.begin() + 16);
    return m;
}

// A file that can't be opened reads as empty, just as an empty file does, so a test that compares
// against these bytes must know that they are not empty.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An output stream doesn't make folders, so the parents are made first. The stream is a temporary
// that closes at the end of its statement, so the whole text is in the file when this returns. A
// file of the same name is overwritten.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, hidden ones included.
std::set<std::string> FolderNames(const fs::path& folder) {
    std::set<std::string> names;
    // With the error code, a folder that can't be opened gives an empty set instead of an
    // exception. Since hidden names are counted too, a temporary file left by a transfer shows up
    // in the comparisons.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

// A 2 x 2 picture as a 24-bit bitmap file.
Bytes SmallBitmap() {
    platform::BinaryWriter out;
    // Two pixels of three bytes make 6 bytes, and bitmap rows are padded to a multiple of four,
    // hence 8. The file is then 54 + 2 * 8 = 70 bytes long.
    const std::uint32_t rowSize = 8;
    out.u8('B');
    out.u8('M');
    out.u32(54 + 2 * rowSize);
    out.u32(0);
    out.u32(54);
    out.u32(40);
    out.i32(2);
    out.i32(2);
    out.u16(1);
    out.u16(24);
    out.u32(0);
    out.u32(2 * rowSize);
    out.i32(2835);
    out.i32(2835);
    out.u32(0);
    out.u32(0);
    for (int row = 0; row < 2; ++row) {
        // Row 0 holds the bytes 0 to 5 and row 1 the bytes 40 to 45; the two zero bytes after each
        // row are its padding up to rowSize.
        for (int i = 0; i < 6; ++i) out.u8(static_cast<std::uint8_t>(40 * row + i));
        out.u16(0);
    }
    return out.take();
}

// Both folders are worked out at each call, because user is empty until SetUp has started the
// client's units.
class DispatcherFilesTest : public DispatcherTest {
protected:
    fs::path AvatarFolder() const { return user / "Images" / "Avatars"; }
    fs::path ModelFolder() const { return ModelsFolder; }
};

// ============================================================================
// Portraits
// ============================================================================

TEST_F(DispatcherFilesTest, APortraitThatIsHereIsTexturedAndOneThatIsNotIsAskedForOnce) {
    const Bytes bitmap = SmallBitmap();
    {
        // The inner block closes the stream before the message is dispatched, so the dispatcher
        // finds the complete picture on disk.
        std::ofstream out(program / "Hero.bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bitmap.data()), static_cast<std::streamsize>(bitmap.size()));
    }
    Thing* hero = AddThing("TPlayer", 10);
    // The thing's id stands at offset 16 and the file name at offset 20, which leaves 20 of the 40
    // bytes for the name.
    Dispatch(TMessageImage(msgSetAvatar, 40).I32(16, 10).Text(20, "Hero.bmp"));
    EXPECT_EQ(hero->AvatarFile, "Hero.bmp");
    ASSERT_NE(hero->AvatarTexture, nullptr);
    EXPECT_EQ(hero->AvatarTexture->Width, 2);
    EXPECT_EQ(hero->AvatarTexture->Name8(), "Hero.bmp");
    // The same picture for another thing: the texture of that name.
    Thing* twin = AddThing("TPlayer", 11);
    // The name differs only in letter case. Comparing the texture pointers shows that the loaded
    // texture is shared and not made a second time.
    Dispatch(TMessageImage(msgSetAvatar, 40).I32(16, 11).Text(20, "hero.BMP"));
    EXPECT_EQ(twin->AvatarTexture, hero->AvatarTexture);
    EXPECT_TRUE(Sent().empty());

    Thing* stranger = AddThing("TMonster", 12);
    Dispatch(TMessageImage(msgSetAvatar, 40).I32(16, 12).Text(20, "Stranger.jpg"));
    // The thing takes the name although the picture is missing. Received portraits are matched to
    // things by this name, so it has to be there before the file comes.
    EXPECT_EQ(stranger->AvatarFile, "Stranger.jpg");
    EXPECT_EQ(stranger->AvatarTexture, nullptr);
    EXPECT_EQ(link.QueuedTCPBytes(), 0u);
    Thing* other = AddThing("TMonster", 13);
    Dispatch(TMessageImage(msgSetAvatar, 40).I32(16, 13).Text(20, "Stranger.jpg"));
    // Sent() returns what was sent since the test began, so one message here means that the two
    // things naming the same missing picture caused a single request between them, and that the
    // two portraits found on disk caused none.
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(NetMessageType(sent[0]), static_cast<std::uint32_t>(msgRequestAvatar));
    EXPECT_EQ(TextMessageText(sent[0]), "Stranger.jpg");
    EXPECT_EQ(other->AvatarFile, "Stranger.jpg");
}

TEST_F(DispatcherFilesTest, AReceivedPortraitIsWrittenUnderItsLowerCaseNameAndTexturesTheThingsThatShowIt) {
    Thing* hero = AddThing("TPlayer", 20);
    Thing* twin = AddThing("TPlayer", 21);
    Thing* other = AddThing("TPlayer", 22);
    // The names are set directly and not by messages, so no texture is loaded and no request goes
    // out before the transfer. Two spellings of one name and one different name show which things
    // the refresh picks.
    hero->AvatarFile = "Hero.BMP";
    twin->AvatarFile = "hero.bmp";
    other->AvatarFile = "other.bmp";
    const Bytes bitmap = SmallBitmap();
    Dispatch(FileBegin(msgAvatarFileBegin, "Hero.BMP"));
    // The begin message alone opens the file and stores the name in lower case; the context
    // carries both over to the data message. A File of -1 means that no transfer is open.
    EXPECT_EQ(context.FileName, u"hero.bmp");
    EXPECT_GE(context.File, 0);
    Dispatch(FileData(msgAvatarFileData, bitmap));
    EXPECT_EQ(context.File, -1);
    EXPECT_EQ(ReadFile(AvatarFolder() / "hero.bmp"), bitmap);
    // A single name in the folder shows that the temporary file is gone and that no second file
    // was made under the spelling in the message.
    EXPECT_EQ(FolderNames(AvatarFolder()), (std::set<std::string>{"hero.bmp"}));
    ASSERT_NE(hero->AvatarTexture, nullptr);
    EXPECT_EQ(hero->AvatarTexture, twin->AvatarTexture);
    EXPECT_EQ(hero->AvatarTexture->Name8(), "hero.bmp");
    EXPECT_EQ(hero->AvatarTexture->Width, 2);
    EXPECT_EQ(other->AvatarTexture, nullptr);
}

// ============================================================================
// Models
// ============================================================================

TEST_F(DispatcherFilesTest, AReceivedModelReplacesTheFileAndReloadsTheThingsThatUseIt) {
    // The model is made outside the models folder, so the bytes to send are those of a real model
    // file while the folder holds just the old one.
    const fs::path made = root / "made.cgm";
    WriteModelFile(made, TModelShape{});
    const Bytes model = ReadFile(made);
    // ReadFile gives no bytes for a missing file, and the later comparison would mean nothing with
    // an empty model.
    ASSERT_FALSE(model.empty());
    // An old file of the name in another letter case is the one replaced.
    WriteFile(ModelFolder() / "Troll.cgm", "old bytes");

    Thing* troll = AddThing("TMonster", 30);
    Thing* inFolder = AddThing("TMonster", 31);
    Thing* bigTroll = AddThing("TMonster", 32);
    {
        TWorldLockGuard lock(WorldLock());
        // The three names test the matching: the same name in another letter case, the same name
        // behind a folder prefix, and a longer name that merely ends in "Troll.cgm" and must not
        // match.
        troll->ModelFile = "Troll.cgm";
        inFolder->ModelFile = "Models\\TROLL.cgm";
        bigTroll->ModelFile = "BigTroll.cgm";
        // Each thing starts without a model, so a model found on it later can only come from the
        // reload. The world lock is held while the things are changed.
        for (Thing* t : {troll, inFolder, bigTroll}) t->ReplaceModel(nullptr, true);
    }
    Dispatch(FileBegin(msgFileBegin, "troll.CGM"));
    Dispatch(FileData(msgFileData, model));
    // The message says "troll.CGM", but the file on disk keeps its old spelling "Troll.cgm" and
    // gets the new bytes. A second file in the other spelling would show in the folder's names.
    EXPECT_EQ(ReadFile(ModelFolder() / "Troll.cgm"), model);
    EXPECT_EQ(FolderNames(ModelFolder()), (std::set<std::string>{"Troll.cgm"}));
    EXPECT_TRUE(ModelFileExists("TROLL"));

    for (Thing* user : {troll, inFolder}) {
        EXPECT_NE(user->CurrentModel(), nullptr);
        // The reload also rewrites the name on the thing: both "Troll.cgm" and "Models\TROLL.cgm"
        // become the lower-case name without a folder.
        EXPECT_EQ(user->ModelFile, "troll.cgm");
    }
    EXPECT_EQ(bigTroll->CurrentModel(), nullptr);
    EXPECT_EQ(bigTroll->ModelFile, "BigTroll.cgm");
}

// Replacing the link itself would leave the shared file with its old bytes and turn the link into
// a plain file. The test therefore checks the file behind the link, the link's text and the names
// in both folders.
TEST_F(DispatcherFilesTest, AReceivedFileWhosePlaceIsALinkReplacesTheFileBehindIt) {
    // The user's model of that name lives in a folder of its own, linked.
    const fs::path shared = root / "shared" / "troll.cgm";
    WriteFile(shared, "old bytes");
    fs::create_directories(ModelFolder());
    // A relative link is resolved from the folder that holds it, so the path is worked out from
    // the models folder.
    const fs::path linkText = fs::relative(shared, ModelFolder());
    fs::create_symlink(linkText, ModelFolder() / "troll.cgm");

    // The new file is made beside the file behind the link.
    Dispatch(FileBegin(msgFileBegin, "troll.cgm"));
    // The two names are the old file and the temporary one of the open transfer. The models folder
    // meanwhile holds nothing but the link.
    EXPECT_EQ(FolderNames(shared.parent_path()).size(), 2u);
    EXPECT_EQ(FolderNames(ModelFolder()), (std::set<std::string>{"troll.cgm"}));
    Dispatch(FileData(msgFileData, {'n', 'e', 'w'}));
    EXPECT_EQ(ReadFile(shared), (Bytes{'n', 'e', 'w'}));
    std::error_code ec;
    // For a name that is no longer a link this gives an empty path and sets ec, so the comparison
    // fails without an exception.
    EXPECT_EQ(fs::read_symlink(ModelFolder() / "troll.cgm", ec), linkText);
    EXPECT_EQ(FolderNames(shared.parent_path()), (std::set<std::string>{"troll.cgm"}));
    EXPECT_EQ(FolderNames(ModelFolder()), (std::set<std::string>{"troll.cgm"}));
}

TEST_F(DispatcherFilesTest, ModelFileExistsLooksInTheProgramsModelsFolderThenTheUsers) {
    WriteFile(program / "Models" / "Barrel.cgm", "x");
    WriteFile(ModelFolder() / "Sub" / "Crate.CGM", "x");
    // A folder with a model's name must not count as a model file.
    fs::create_directories(ModelFolder() / "folder.cgm");
    struct Case {
        const char* name;
        bool exists;
    };
    // The extension may be left out, letter case doesn't matter and both slashes separate folders.
    // Plain "crate" is not found because the file lies in "Sub", and subfolders are searched only
    // when the name gives them.
    for (const Case& c : {Case{"barrel", true}, {"BARREL.cgm", true}, {"sub\\crate", true}, {"sub/crate.cgm", true},
                          {"crate", false}, {"folder.cgm", false}, {"missing", false}, {"", false}})
        EXPECT_EQ(ModelFileExists(c.name), c.exists) << c.name;
}

// ============================================================================
// Refused transfers
// ============================================================================

TEST_F(DispatcherFilesTest, RefusedTransfersLeaveTheFilesThatWereThere) {
    struct Case {
        const char* what;
        std::vector<Bytes> messages;
        // The type whose refusal is logged.
        std::int32_t refused;
    };
    const Bytes model = {'n', 'e', 'w'};
    // Where the begin is refused, the data after it is sent as well in some cases, to show that it
    // writes nothing. In the last case the first data message is accepted and completes
    // "fresh.cgm"; the refusal is that of the second one, which has no open transfer.
    const std::vector<Case> cases = {
        {"data without a begin", {FileData(msgFileData, model)}, msgFileData},
        {"a portrait's begin, a model's data",
         {FileBegin(msgAvatarFileBegin, "keep.cgm"), FileData(msgFileData, model)},
         msgFileData},
        {"a model's begin, a portrait's data",
         {FileBegin(msgFileBegin, "keep.cgm"), FileData(msgAvatarFileData, model)},
         msgAvatarFileData},
        {"a name above the folder", {FileBegin(msgFileBegin, "..\\keep.cgm"), FileData(msgFileData, model)},
         msgFileBegin},
        {"a name through the parent", {FileBegin(msgFileBegin, "sub/../keep.cgm")}, msgFileBegin},
        {"an absolute name", {FileBegin(msgFileBegin, "/tmp/keep.cgm")}, msgFileBegin},
        {"a drive name", {FileBegin(msgFileBegin, "c:keep.cgm")}, msgFileBegin},
        {"an empty name", {FileBegin(msgFileBegin, "")}, msgFileBegin},
        {"the name of a folder", {FileBegin(msgFileBegin, "Sub"), FileData(msgFileData, model)}, msgFileBegin},
        {"data cut short", {FileBegin(msgFileBegin, "keep.cgm"), TMessageImage(msgFileData, 16)}, msgFileData},
        {"a file too large",
         {FileBegin(msgFileBegin, "keep.cgm"), FileData(msgFileData, Bytes(kMaxTransferFileBytes + 1, 'x'))},
         msgFileData},
        {"two data messages",
         {FileBegin(msgFileBegin, "fresh.cgm"), FileData(msgFileData, model), FileData(msgFileData, model)},
         msgFileData},
    };
    for (const Case& c : cases) {
        // Both folders are built anew for each case, so a file from one case, such as "fresh.cgm",
        // can't affect the next. "keep.cgm" lies in both, because the mixed pairs announce it for
        // one folder and send data for the other.
        fs::remove_all(ModelFolder());
        fs::remove_all(AvatarFolder());
        WriteFile(ModelFolder() / "keep.cgm", "old");
        WriteFile(AvatarFolder() / "keep.cgm", "old");
        fs::create_directories(ModelFolder() / "Sub");
        // A new log for each case keeps an earlier refusal from satisfying the check. The old one
        // is destroyed first; the assignment alone would build the new log while the old one still
        // existed.
        log.reset();
        log = std::make_unique<TCapturedLog>();
        for (const Bytes& m : c.messages) Dispatch(m);
        EXPECT_TRUE(LoggedRefusal(*log, c.refused)) << c.what;
        EXPECT_EQ(ReadFile(ModelFolder() / "keep.cgm"), (Bytes{'o', 'l', 'd'})) << c.what;
        EXPECT_EQ(ReadFile(AvatarFolder() / "keep.cgm"), (Bytes{'o', 'l', 'd'})) << c.what;
        std::set<std::string> models = FolderNames(ModelFolder());
        // Only the case with two data messages creates this file; in the others the erase does
        // nothing.
        models.erase("fresh.cgm");
        EXPECT_EQ(models, (std::set<std::string>{"keep.cgm", "Sub"})) << c.what;
        EXPECT_EQ(FolderNames(AvatarFolder()), (std::set<std::string>{"keep.cgm"})) << c.what;
        // The refusal also ends a transfer that was open, as after a portrait's begin followed by
        // a model's data.
        EXPECT_EQ(context.File, -1) << c.what;
    }
}

TEST_F(DispatcherFilesTest, RefusedDataStillRefreshesTheThingsThatShowTheAnnouncedFile) {
    // This thing names no portrait and no model. It is checked after both halves of the test, to
    // show that a refresh leaves things without the announced name alone.
    Thing* plain = AddThing("TMonster", 42);
    {
        TWorldLockGuard lock(WorldLock());
        plain->ReplaceModel(nullptr, true);
    }

    // A portrait arrives whole; a thing shows it only afterwards. A second
    // data message, with no begin before it, is refused and not written,
    // but the thing takes the picture as it is on disk.
    const Bytes bitmap = SmallBitmap();
    Dispatch(FileBegin(msgAvatarFileBegin, "Hero.bmp"));
    Dispatch(FileData(msgAvatarFileData, bitmap));
    // The thing is added after the transfer has finished, so the refresh of the first data message
    // can't have given it the texture.
    Thing* hero = AddThing("TPlayer", 40);
    {
        TWorldLockGuard lock(WorldLock());
        hero->AvatarFile = "HERO.bmp";
    }
    Dispatch(FileData(msgAvatarFileData, {'x'}));
    EXPECT_TRUE(LoggedRefusal(*log, msgAvatarFileData));
    // The refused message carried the single byte 'x'. The file still equals the bitmap, so the
    // texture was loaded from disk and not from the message.
    EXPECT_EQ(ReadFile(AvatarFolder() / "hero.bmp"), bitmap);
    ASSERT_NE(hero->AvatarTexture, nullptr);
    EXPECT_EQ(hero->AvatarTexture->Width, 2);
    EXPECT_EQ(plain->AvatarTexture, nullptr);

    // The same for a model file.
    const fs::path made = root / "made.cgm";
    WriteModelFile(made, TModelShape{});
    const Bytes model = ReadFile(made);
    Dispatch(FileBegin(msgFileBegin, "troll.cgm"));
    Dispatch(FileData(msgFileData, model));
    Thing* troll = AddThing("TMonster", 41);
    {
        TWorldLockGuard lock(WorldLock());
        troll->ModelFile = "Troll.cgm";
        troll->ReplaceModel(nullptr, true);
    }
    // The accepted transfer is over, but its name still decides which things are refreshed: troll
    // had no model until this refused message and now loads the file.
    Dispatch(FileData(msgFileData, {'x'}));
    EXPECT_TRUE(LoggedRefusal(*log, msgFileData));
    EXPECT_EQ(ReadFile(ModelFolder() / "troll.cgm"), model);
    EXPECT_NE(troll->CurrentModel(), nullptr);
    EXPECT_EQ(troll->ModelFile, "troll.cgm");
    EXPECT_EQ(plain->CurrentModel(), nullptr);
}

TEST_F(DispatcherFilesTest, RefusedDataWithoutAFileToShowChangesNoThing) {
    Thing* plain = AddThing("TMonster", 50);
    Thing* orc = AddThing("TMonster", 51);
    // The pointer is kept to compare identity at the end: orc must still hold this very object,
    // not one loaded again.
    vn3d::TModelRecord* shape = MakeModel(TModelShape{}).release();
    {
        TWorldLockGuard lock(WorldLock());
        orc->ModelFile = "orc.cgm";
        orc->ReplaceModel(shape, true);
    }
    // No begin since joining: no name, nothing is refreshed (no empty
    // texture for the things that show no portrait).
    Dispatch(FileData(msgAvatarFileData, {'x'}));
    Dispatch(FileData(msgFileData, {'x'}));
    EXPECT_EQ(plain->AvatarTexture, nullptr);
    // A begin whose file cannot be made names a file that is not there:
    // the things that use the name keep the model they have.
    fs::create_directories(ModelFolder() / "orc.cgm" / "inside");
    Dispatch(FileBegin(msgFileBegin, "orc.cgm"));
    Dispatch(FileData(msgFileData, {'x'}));
    EXPECT_TRUE(LoggedRefusal(*log, msgFileBegin));
    EXPECT_EQ(orc->CurrentModel(), shape);
    EXPECT_EQ(orc->ModelFile, "orc.cgm");
}

// The number of names in the folder shows the state of a transfer: an open one adds a temporary
// file, and completing, replacing or discarding it removes that file again.
TEST_F(DispatcherFilesTest, ASecondBeginEndsTheFirstTransferAndABeginWithoutDataLeavesNoFile) {
    WriteFile(ModelFolder() / "keep.cgm", "old");
    Dispatch(FileBegin(msgFileBegin, "keep.cgm"));
    // These are "keep.cgm" with its old bytes and the temporary file; the begin alone doesn't
    // touch the file it is going to replace.
    EXPECT_EQ(FolderNames(ModelFolder()).size(), 2u);
    Dispatch(FileBegin(msgFileBegin, "other.cgm"));
    Dispatch(FileData(msgFileData, {'n', 'e', 'w'}));
    EXPECT_EQ(ReadFile(ModelFolder() / "keep.cgm"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFile(ModelFolder() / "other.cgm"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(FolderNames(ModelFolder()), (std::set<std::string>{"keep.cgm", "other.cgm"}));

    // A begin whose data never comes: its temporary file goes with it.
    Dispatch(FileBegin(msgFileBegin, "lost.cgm"));
    // "keep.cgm", "other.cgm" and the temporary file of the open transfer.
    EXPECT_EQ(FolderNames(ModelFolder()).size(), 3u);
    dispatcher.DiscardTransfer(context);
    EXPECT_EQ(context.File, -1);
    EXPECT_EQ(FolderNames(ModelFolder()), (std::set<std::string>{"keep.cgm", "other.cgm"}));
}

}  // namespace
}  // namespace zarvo::testing
