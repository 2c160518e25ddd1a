// The open panel operated as a user operates it: sliders moved by the
// trackbars' own scroll messages, the lock box clicked, Enter and Escape, the
// description button and its cursor. FXGetParms tells what the host sees.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/win/support/message_box_closer.h"
#include "tests/win/support/message_log.h"
#include "tests/win/support/panel_host.h"

using namespace panel;

namespace {

// Compares all four read-outs in channel order; a mismatch names its index and the loop goes on,
// so one wrong read-out does not hide the others.
void ExpectReadouts(const PanelHost& host, const char* expected[4])
{
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(expected[k], host.text(kReadout[k])) << "read-out " << k;
}

LPARAM AsParam(HWND window) { return reinterpret_cast<LPARAM>(window); }

// The high word of the WM_COMMAND a trackbar's scroll becomes.
const WORD kScrollDragging = 1;  // TB_THUMBTRACK
const WORD kScrollOther = 2;     // every other scroll code

// A scroll bar of the test's own in the panel, with an id the panel does
// not use.
const int kScrollBarId = 4000;

// What the dialog manager makes of a key the user presses in the panel.
void DialogKey(HWND dialog, HWND focus, UINT key)
{
    // The message goes straight to the dialog manager and is never posted, so no message loop has
    // to run. The 1 is the key's repeat count.
    MSG message = {focus, WM_KEYDOWN, key, 1, 0, {0, 0}};
    IsDialogMessageA(dialog, &message);
}

} // namespace

// In the parameter text the first number is the lock and the other four are the levels in tenths
// of a gamma: level 25 reads "2.5".
TEST(PanelSliders, UnlockedSliderSetsOnlyItsOwnChannel)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    host.moveSlider(1, 25);
    EXPECT_EQ("0 5 25 25 35", host.parms());
    const char* readouts[] = {"0.5", "2.5", "2.5", "3.5"};
    ExpectReadouts(host, readouts);
    // The neighbouring sliders are read back too, since a change to them would not have to show in
    // the text.
    EXPECT_EQ(5, host.sliderPos(0));
    EXPECT_EQ(25, host.sliderPos(2));

    host.moveSlider(0, 30);
    EXPECT_EQ("0 30 25 25 35", host.parms());
    EXPECT_EQ("3.0", host.text(kReadout[0]));
}

TEST(PanelSliders, LockedSliderMovesAllFourChannels)
{
    PanelHost host(color_model::kRgb);
    // Opening without text gives a locked panel with every level at 10, so one move must carry all
    // four channels along.
    ASSERT_EQ(1, host.begin(nullptr));
    host.moveSlider(2, 7);
    EXPECT_EQ("1 7 7 7 7", host.parms());
    const char* readouts[] = {"0.7", "0.7", "0.7", "0.7"};
    ExpectReadouts(host, readouts);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(7, host.sliderPos(k)) << "slider " << k << ", hidden or not";
}

// The grey panel's text still has four levels, and the locked move has to write each of them, not
// just the one that was moved.
TEST(PanelSliders, LockedGreyPanelKeepsEveryLevelEqual)
{
    PanelHost host(color_model::kGrey);
    ASSERT_EQ(1, host.begin("1 10 10 10 10"));
    host.moveSlider(0, 33);
    EXPECT_EQ("1 33 33 33 33", host.parms());
}

TEST(PanelSliders, MovingASliderReplacesAnOutOfRangeLevel)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 99 10 10 10"));
    HWND slider = host.item(kSlider[0]);
    SetFocus(slider);
    // Level 99 lies beyond the slider's end, so the thumb stands at 40. One step left gives 39,
    // and that replaces the stored 99; stepping from the stored level would have given 98.
    host.pressKey(slider, VK_LEFT);
    EXPECT_EQ("0 39 10 10 10", host.parms());
    EXPECT_EQ("3.9", host.text(kReadout[0]));
}

TEST(PanelSliders, DraggedThumbSetsTheLevelWhileItMoves)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 10 10 10 10"));
    HWND slider = host.item(kSlider[0]);
    RECT thumb;
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    RECT channel;
    SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const int y = (thumb.top + thumb.bottom) / 2;
    // The press has to land on the thumb itself to start a drag, hence the middle of the thumb's
    // rectangle; a press beside it would page the slider instead.
    SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.left + thumb.right) / 2, y));
    // The pointer goes 20 pixels past the channel's right end, so the thumb stops at the top of
    // the range, 40, however wide the trackbar is.
    SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(channel.right + 20, y));
    EXPECT_EQ("0 40 10 10 10", host.parms()) << "while the button is still down";
    EXPECT_EQ("4.0", host.text(kReadout[0]));
    // Letting go makes the trackbar send its closing scroll codes, and these must leave the
    // dragged level as it is.
    SendMessageA(slider, WM_LBUTTONUP, 0, MAKELPARAM(channel.right + 20, y));
    EXPECT_EQ("0 40 10 10 10", host.parms());
}

TEST(PanelLock, SettingTheLockAlignsEveryChannelWithTheFirstAndClearingItKeepsThem)
{
    PanelHost host(color_model::kCmyk);
    ASSERT_EQ(1, host.begin("0 12 20 30 40"));
    // The first channel's 12 wins over 20, 30 and 40. Those three are lost, which is why clearing
    // the lock further down gives 12 everywhere and not the old levels.
    host.click(kLock);
    EXPECT_EQ("1 12 12 12 12", host.parms());
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(host.dialog(), kLock));
    const char* readouts[] = {"1.2", "1.2", "1.2", "1.2"};
    ExpectReadouts(host, readouts);

    host.click(kLock);
    EXPECT_EQ("0 12 12 12 12", host.parms());
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(host.dialog(), kLock));
    // Only the last level may follow this move; if the lock were still in force, all four would
    // become 20.
    host.moveSlider(3, 20);
    EXPECT_EQ("0 12 12 12 20", host.parms()) << "unlocked again";
}

// The stored level stays as the text gave it; the sliders and read-outs
// show the end of the range, the gamma the effect applies.
TEST(PanelLock, LockingAnOutOfRangeLevelShowsTheGammaTheSlidersShow)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 99 10 10 10"));
    host.click(kLock);
    // Locking copies the first channel's stored 99, not the 40 its slider shows. The limit is
    // applied for display only, so 99 reads "4.0".
    EXPECT_EQ("1 99 99 99 99", host.parms());
    const char* readouts[] = {"4.0", "4.0", "4.0", "4.0"};
    ExpectReadouts(host, readouts);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(40, host.sliderPos(k)) << "slider " << k;
}

TEST(PanelKeys, EnterAndEscapeLeaveThePanelOpenAndUnchanged)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    HWND dialog = host.dialog();
    HWND lock = host.item(kLock);
    SetFocus(lock);
    // The log starts after the focus has been set, so it holds only what the two keys cause.
    MessageLog log(dialog, {WM_COMMAND});
    DialogKey(dialog, lock, VK_RETURN);
    DialogKey(dialog, lock, VK_ESCAPE);

    const std::vector<LoggedMessage> expected = {{WM_COMMAND, IDOK, 0}, {WM_COMMAND, IDCANCEL, 0}};
    EXPECT_EQ(expected, log.messages) << "the dialog manager's commands for the two keys";
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ("0 5 15 25 35", host.parms());
}

// The procedure is called directly, because SendMessageA would return the dialog manager's answer.
// 1 means handled, which goes for a command with an unknown id such as 4242 too; 0 leaves the
// message to the dialog manager.
TEST(PanelDispatch, AnswersEachMessageAsADialogProcedure)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 5 15 25 35"));
    HWND dialog = host.dialog();
    struct Case {
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } cases[] = {
        {WM_COMMAND, IDOK, 1},
        {WM_COMMAND, IDCANCEL, 1},
        {WM_COMMAND, 4242, 1},
        {WM_ERASEBKGND, 0, 1},
        {WM_DRAWITEM, 0, 1},
        {WM_MEASUREITEM, 0, 1},
        {WM_HSCROLL, TB_LINEDOWN, 0},  // from no trackbar
        {WM_USER, 0, 0},
        {WM_NULL, 0, 0},
    };
    // Each call passes 0 as lParam, so the answers to WM_DRAWITEM and WM_MEASUREITEM cannot depend
    // on the structure it normally points to.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, host.dlgProc(dialog, c.message, c.wParam, 0)) << std::hex << c.message;
    // A non-zero answer would let the dialog manager put the focus on its default control. The
    // panel is already open here, and this second initialisation must also leave its levels alone.
    EXPECT_EQ(0, host.dlgProc(dialog, WM_INITDIALOG, 0, 0)) << "sets no focus";
    EXPECT_EQ("0 5 15 25 35", host.parms());
}

// Scroll messages reach the panel as the trackbar sends them and come back
// to it, synchronously, as WM_COMMAND: the slider's id, then 1 while the
// thumb is dragged and 2 for every other scroll code.
TEST(PanelScrolls, TrackbarScrollsBecomeCommandsAndOtherScrollsDoNot)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin("0 10 10 10 10"));
    HWND dialog = host.dialog();
    HWND slider = host.item(kSlider[2]);
    HWND scrollBar = CreateWindowA("scrollbar", "", WS_CHILD | SBS_HORZ, 0, 0, 50, 10, dialog,
                                   reinterpret_cast<HMENU>(kScrollBarId), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, scrollBar);

    MessageLog log(dialog, {WM_HSCROLL, WM_COMMAND});
    SetFocus(slider);
    host.pressKey(slider, VK_RIGHT);
    // Sent by hand, so the thumb does not really move. The text at the end has 11, from the key
    // press, and not 30: the level is read from the trackbar, not from the message.
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30), AsParam(slider));
    // Neither a scroll bar that is no trackbar nor a scroll without a control may turn into a
    // command, so the last two entries expected below stand alone.
    SendMessageA(dialog, WM_HSCROLL, SB_LINEDOWN, AsParam(scrollBar));
    SendMessageA(dialog, WM_HSCROLL, SB_LINEDOWN, 0);

    // Each command comes directly behind the scroll that caused it and before the next scroll. The
    // key press gives two pairs, one for the step and one for the end of tracking.
    const std::vector<LoggedMessage> expected = {
        {WM_HSCROLL, TB_LINEDOWN, AsParam(slider)},
        {WM_COMMAND, MAKEWPARAM(kSlider[2], kScrollOther), AsParam(slider)},
        {WM_HSCROLL, TB_ENDTRACK, AsParam(slider)},
        {WM_COMMAND, MAKEWPARAM(kSlider[2], kScrollOther), AsParam(slider)},
        {WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30), AsParam(slider)},
        {WM_COMMAND, MAKEWPARAM(kSlider[2], kScrollDragging), AsParam(slider)},
        {WM_HSCROLL, SB_LINEDOWN, AsParam(scrollBar)},
        {WM_HSCROLL, SB_LINEDOWN, 0},
    };
    EXPECT_EQ(expected, log.messages);
    EXPECT_EQ("0 10 10 11 10", host.parms());
}

TEST(PanelDescription, ShowsTheEffectsDescriptionAndGivesTheFocusBack)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin(nullptr));
    HWND lock = host.item(kLock);
    SetFocus(lock);
    char description[4096] = "";
    // The expected text is read from the module's own string table, so new wording does not break
    // the test. The check for an empty string keeps two blanks from passing as equal.
    LoadStringA(host.module.handle(), IDS_DESCRIPTION_TEXT, description, sizeof description);
    ASSERT_NE('\0', description[0]);

    // The closer has to exist before the command is sent: the message box is modal, and
    // SendMessageA does not return until it is closed.
    MessageBoxCloser closer;
    // Sending the command moves no focus by itself, so the lock box still has it when the message
    // box opens and must have it again afterwards.
    SendMessageA(host.dialog(), WM_COMMAND, MAKEWPARAM(kDescription, BN_CLICKED), AsParam(host.item(kDescription)));
    EXPECT_EQ(1, closer.shown);
    EXPECT_EQ("Gamma Correction", closer.caption);
    EXPECT_EQ(description, closer.text);
    EXPECT_EQ(host.frame(), closer.owner) << "the parent of the panel's parent";
    EXPECT_EQ(lock, GetFocus());
    EXPECT_EQ("1 10 10 10 10", host.parms());
}

// The test above sends the command itself; this one starts at the button, so it also covers the
// button's own notification.
TEST(PanelDescription, ButtonClickShowsTheBox)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin(nullptr));
    MessageBoxCloser closer;
    host.click(kDescription);
    EXPECT_EQ(1, closer.shown);
    EXPECT_EQ("Gamma Correction", closer.caption);
}

TEST(PanelDescription, HelpCursorShowsOnlyOverTheDescriptionButton)
{
    PanelHost host(color_model::kRgb);
    ASSERT_EQ(1, host.begin(nullptr));
    HWND dialog = host.dialog();
    HCURSOR help = LoadCursorA(host.module.handle(), MAKEINTRESOURCEA(IDC_DESCRIPTION_CURSOR));
    ASSERT_NE(nullptr, help);
    // WM_SETCURSOR carries the hit-test code in the low word and the mouse message in the high
    // word.
    const LPARAM hit = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);

    HWND button = host.item(kDescription);
    SetCursor(nullptr);
    // Cursor and message result are both cleared first, so the values checked below can only come
    // from this call.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    EXPECT_EQ(1, host.dlgProc(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), hit));
    EXPECT_EQ(help, GetCursor());
    // A dialog procedure's return value only says that the message was handled; what the sender
    // gets back is DWLP_MSGRESULT.
    EXPECT_EQ(1, GetWindowLongPtrA(dialog, DWLP_MSGRESULT)) << "so that no later handling replaces it";
    SetCursor(nullptr);
    EXPECT_EQ(1, SendMessageA(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), hit));
    EXPECT_EQ(help, GetCursor()) << "through the dialog manager";

    // The help cursor is still set when the loop starts, so the first pass also shows that default
    // handling replaces it.
    for (HWND other : {host.item(kLock), host.item(kSlider[0]), dialog}) {
        EXPECT_EQ(0, host.dlgProc(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(other), hit));
        SendMessageA(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(other), hit);
        EXPECT_NE(help, GetCursor());
    }
}
