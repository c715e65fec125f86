// Fuzz target: any bytes as the attack texts of a creature. The input is cut
// at the first two NUL bytes into the attack lines, the creature's damage
// text and the target's armour text; every line is stored, chosen, expanded
// and each single attack prepared, as a creature's turn does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/world/attacks.h"
#include "client/world/thing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view pieces[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t nul = input.find('\0');
        pieces[i] = input.substr(0, nul);
        input = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    }

    std::unique_ptr<zarvo::TMobile> owner(zarvo::NewThing<zarvo::TMobile>());
    std::unique_ptr<zarvo::TMobile> target(zarvo::NewThing<zarvo::TMobile>());
    owner->Damage = std::string(pieces[1]);
    owner->CriticalText = std::string(pieces[2]);
    target->ArmourClass->SetText(pieces[2]);
    owner->AttackTarget = target.get();

    zarvo::TAttacksObject attacks;
    attacks.Owner = owner.get();
    attacks.SetAttacksText(std::string(pieces[0]));
    // Stored lines read back unchanged.
    zarvo::TAttacksObject again;
    again.SetAttacksText(attacks.GetAttacksText());
    if (again.Strings != attacks.Strings) __builtin_trap();

    attacks.GetCurrentAttack();
    if (attacks.Count() < 1) __builtin_trap();
    for (int i = 0; i < attacks.ExpandedList.Count(); ++i) {
        attacks.CurrentAttackNumber = i;
        attacks.FormatAttack(i);
        if (attacks.CriticalRange < 1 || attacks.CriticalMultiplier < 1) __builtin_trap();
        const std::string part = attacks.ExpandedList.Get(i);
        (void)attacks.BonusOf(part);
        (void)zarvo::IsNaturalAttack(part);
        if (attacks.AttackKind(part) < 0 || attacks.AttackKind(part) > 3) __builtin_trap();
    }
    (void)attacks.TotalAttackBonus();
    for (const std::string& line : attacks.Strings) (void)attacks.IsAllNatural(line);
    return 0;
}
