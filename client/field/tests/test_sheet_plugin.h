#ifndef ZARVO_TEST_SHEET_PLUGIN_H
#define ZARVO_TEST_SHEET_PLUGIN_H
/*
 * A character-sheet plug-in built only for the tests, standing in for an
 * outside library that has a draw entry. It records what the client hands
 * it (the records of every call, the input events) in a state block that
 * the tests reach through the exported TestSheetPluginState, and answers
 * and edits as the tests tell it in the same block.
 *
 * Built in three forms: with all three entries, with the draw entry only
 * (no input entries), and with the input entries only.
 */

#include <stdint.h>

#include "client/field/sheet_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEST_SHEET_MAX_CALLS 16
#define TEST_SHEET_MAX_EVENTS 32
#define TEST_SHEET_LISTS 5

/* One list as the plug-in found it. */
typedef struct TestSheetList {
    int32_t ArrayCount;       /* entries before the first null (at most 50) */
    int32_t ChainCount;       /* items reached from the first through Next */
    int32_t LastNextIsNull;   /* the last listed item's Next is null */
    int32_t ItemSizesRight;   /* every listed item: Size and Capacity as documented */
    char Texts[SHEET_LIST_ENTRIES][SHEET_ITEM_TEXT_CAPACITY];
} TestSheetList;

/* What one TallyleafProc call saw. */
typedef struct TestSheetCall {
    int32_t DataSize;
    int32_t CallbacksSize;
    int32_t FirstCall;
    int32_t Reserved1;
    int32_t Reserved2IsNull;
    int32_t CallbacksSet;     /* all four routines present, the two text routines the same */
    char Name[SHEET_NAME_CAPACITY];
    char Player[SHEET_NAME_CAPACITY];
    int32_t ArmourClass;
    int32_t InitiativeRoll;
    int32_t HitPoints;
    int32_t MaxHitPoints;
    int32_t Abilities[7];
    int32_t Speed;
    TestSheetList Lists[TEST_SHEET_LISTS]; /* attacks, damage, skills, feats, carried items */
} TestSheetCall;

typedef struct TestSheetEvent {
    uint32_t Message;
    uint32_t WParam;
    uint32_t LParam;
} TestSheetEvent;

typedef struct TestSheetPluginBlock {
    /* Set by the test. */
    int32_t Results[TEST_SHEET_MAX_CALLS]; /* the answer of call i (0 beyond) */
    int32_t EditOnCall;                    /* the call that writes the edits below; -1 none */
    char EditName[SHEET_NAME_CAPACITY];
    int32_t EditNameUnterminated;          /* fill the whole name buffer with 'E', no NUL */
    int32_t EditInitiativeRoll;
    int32_t EditHitPoints;
    int32_t EditMaxHitPoints;
    int32_t EditAbilities[7];
    int32_t EditSpeed;
    char DrawString[64];                   /* drawn with the text routine on every call when set */
    float DrawX;
    float DrawY;
    /* Recorded. */
    int32_t Calls;
    TestSheetCall Seen[TEST_SHEET_MAX_CALLS];
    int32_t MouseEvents;
    TestSheetEvent Mouse[TEST_SHEET_MAX_EVENTS];
    int32_t KeyEvents;
    uint32_t Keys[TEST_SHEET_MAX_EVENTS];
} TestSheetPluginBlock;

/* The block, zero-filled with EditOnCall -1 when the library loads. */
typedef TestSheetPluginBlock* (*TestSheetPluginStateEntry)(void);

#ifdef __cplusplus
}
#endif

#endif /* ZARVO_TEST_SHEET_PLUGIN_H */
