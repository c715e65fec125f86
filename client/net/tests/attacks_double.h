#pragma once
// An attacks object for the network tests: it keeps its attack lines as one
// text and rolls nothing, the part of the rules unit's object that the
// messages read.

#include <string>

#include "client/world/rules_bases.h"

namespace zarvo::testing {

class TFixedAttacks : public TBaseAttacksObject {
public:
    std::string GetAttacksText() override { return Text; }
    void SetAttacksText(const std::string& text) override { Text = text; }
    void FormatAttack(std::int32_t) override {}
    void RollAttack() override {}
    void ReportRoll() override {}
    std::int32_t TotalAttackBonus() override { return 0; }
    std::int32_t BonusOf(const std::string&) override { return 0; }
    std::string GetCurrentAttack() override { return CurrentAttack; }
    std::int32_t AttackKind(const std::string&) override { return 0; }
    void NextAttack() override {}
    std::string AttackName(const std::string&) override { return {}; }
    bool IsAllNatural(const std::string&) override { return false; }

    std::string Text;
};

}  // namespace zarvo::testing
