// "Professions.txt" and "Personalities.txt": the lists of professions and
// personalities that the client's root loads from the program folder, one
// entry a line.
#include "assets/data_set.h"

namespace zarvo::assets {

namespace {

// Each string is one entry, passed on in this order, here alphabetical. Keep the comma after every
// entry: two neighbouring literals without one join silently into a single string.
const std::vector<std::string> kProfessions = {
    "Alchemist",  "Apothecary", "Archer",     "Armourer",   "Baker",      "Bard",       "Blacksmith",
    "Bookbinder", "Brewer",     "Butcher",    "Carpenter",  "Cartographer", "Cobbler",  "Cook",
    "Farmer",     "Fisher",     "Fletcher",   "Guard",      "Healer",     "Herbalist",  "Hunter",
    "Innkeeper",  "Jeweller",   "Labourer",   "Mason",      "Mercenary",  "Merchant",   "Miller",
    "Miner",      "Minstrel",   "Noble",      "Potter",     "Priest",     "Sailor",     "Scholar",
    "Scribe",     "Shepherd",   "Smuggler",   "Soldier",    "Tailor",     "Tanner",     "Thief",
    "Tinker",     "Trapper",    "Weaver",     "Woodcutter",
};

// No entry appears twice, and hyphenated words count as one entry. This list is independent of the
// professions, so either can grow without touching the other.
const std::vector<std::string> kPersonalities = {
    "Absent-minded", "Ambitious",  "Arrogant",  "Bold",       "Boastful",   "Brave",      "Calm",
    "Careless",      "Cautious",   "Cheerful",  "Cowardly",   "Cruel",      "Curious",    "Cynical",
    "Devout",        "Dishonest",  "Easygoing", "Friendly",   "Generous",   "Gloomy",     "Greedy",
    "Grumpy",        "Honest",     "Honourable", "Hot-tempered", "Humble",  "Impatient",  "Kind",
    "Lazy",          "Loyal",      "Melancholy", "Nervous",   "Patient",    "Pious",      "Proud",
    "Quiet",         "Reckless",   "Secretive", "Shy",        "Stubborn",   "Suspicious", "Talkative",
    "Thoughtful",    "Trusting",   "Vain",      "Wise",
};

}  // namespace

// Both lists are built during static initialisation of this source file, so call this only once
// the program is running, not from the initialiser of a global elsewhere. The two files do not
// depend on each other's order.
void WriteNameLists(TDataSetWriter& out) {
    out.Text("Professions.txt", kProfessions);
    out.Text("Personalities.txt", kPersonalities);
}

}  // namespace zarvo::assets
