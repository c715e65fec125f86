#pragma once
// The files the game-data loader writes in the program folder:
//   "Monsters.dat"  one 2,000-byte record per "<monster>" of the monster
//                   files ("*.monster.xml"), sorted by name
//   "Players.dat"   one 2,553-byte sheet record A per "<player>"
//   "NPCs.dat"      one 2,083-byte sheet record B per "<npc>"
// Nothing in the client reads them back; they are the loader's output for
// whoever takes the game data further.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "client/world/game_data_reader.h"

namespace zarvo {

inline constexpr const char* kMonstersFileName = "Monsters.dat";
inline constexpr const char* kPlayersFileName = "Players.dat";
inline constexpr const char* kNPCsFileName = "NPCs.dat";

// ============================================================================
// Monster record
// ============================================================================

inline constexpr std::size_t kMonsterRecordSize = 2000;

// One "<monster>" as its record holds it. Texts longer than their window
// are cut when the record is written.
struct TMonsterRecord {
    std::string Name;
    std::string HitDice;
    std::string InitBonus;
    std::int32_t Speed = 0;
    std::string ArmourClass;
    std::string Attacks;
    std::string Damage;
    std::int32_t Face = 0;
    std::int32_t Reach = 0;
    // "<other>" or "<extraordinaryabilities>", whichever came last.
    std::string Other;
    std::int32_t Fortitude = 0;
    std::int32_t Reflex = 0;
    std::int32_t Will = 0;
    // Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma.
    std::int32_t Abilities[6] = {0, 0, 0, 0, 0, 0};
    std::string Skills;
    std::string Feats;
    float ChallengeRating = 0;
    std::string Treasure;
    std::uint8_t Hands = 0;
    std::string ShortName;
    std::string Image;

    // Takes one child element of "<monster>"; false for any other element.
    bool SetElement(const std::string& tag, const std::string& value);
};

// The record's image: kMonsterRecordSize bytes, unlisted bytes zero.
std::vector<std::uint8_t> MonsterRecordImage(const TMonsterRecord& record);
// The name of a record image (its text at offset 4); empty when the image
// is too short.
std::string MonsterRecordName(std::span<const std::uint8_t> image);

// Sorts the records of a monster file by their lower-cased names, keeping
// records of equal names in their order; bytes after the last whole record
// stay where they are. False when the file cannot be read or written.
bool SortMonsterFile(const std::filesystem::path& path);

// A monster file being read: its "<monster>" children each fill a zeroed
// record that is appended to the open "Monsters.dat".
class TMonsterStringList : public TXMLStringList {
public:
    explicit TMonsterStringList(std::ostream* output = nullptr) : Output(output) {}

    // Reads the children of the file's "<zarvo_data>" root and appends one
    // record for each "<monster>" with children; answers how many.
    int ReadMonsters();

    // The open "Monsters.dat".
    std::ostream* Output = nullptr;
    // The record being filled.
    TMonsterRecord Record;
};

}  // namespace zarvo
