/*
 * Declares the two controls of the tip screen, a card menu and a confirmation, both built on
 * CItemTreeControl. They share a TipScreen: Refresh reads the amounts from it, and the click
 * handlers report the guest's choice to it.
 */
#pragma once

#include "stall/ui/experiences/5.6/Controls/ItemTreeControl.h"

struct LKEventArgument;

namespace Exp56 {

class TipScreen;

// The four tip cards: keep the change, $1, $2 and not today.
class TipMenuControl : public CItemTreeControl {
public:
    // screen must not be null and must outlive the control, because Driver, Refresh and the click
    // handlers use it without a check.
    explicit TipMenuControl(TipScreen* screen);

    void Build() override;
    void Refresh() override;

protected:
    CExperienceDriver_56* Driver() const override;

private:
    // offset counts only when layOut is true.
    void SetLook(const char* property, const char* image, int offset, bool layOut);
    void OnKeepChangeDown(CLKBaseItem*, const LKEventArgument&);
    void OnKeepChangeUp(CLKBaseItem*, const LKEventArgument&);
    void OnKeepChangeClick(CLKBaseItem*, const LKEventArgument&);
    void OnOneDollarDown(CLKBaseItem*, const LKEventArgument&);
    void OnOneDollarUp(CLKBaseItem*, const LKEventArgument&);
    void OnOneDollarClick(CLKBaseItem*, const LKEventArgument&);
    void OnTwoDollarsDown(CLKBaseItem*, const LKEventArgument&);
    void OnTwoDollarsUp(CLKBaseItem*, const LKEventArgument&);
    void OnTwoDollarsClick(CLKBaseItem*, const LKEventArgument&);
    void OnNotTodayUp(CLKBaseItem*, const LKEventArgument&);
    void OnNotTodayClick(CLKBaseItem*, const LKEventArgument&);

    // Borrowed: set by the constructor and not deleted here.
    TipScreen* m_screen;
};

// Order, tip and total of the chosen tip, with confirm and back.
class TipConfirmationControl : public CItemTreeControl {
public:
    explicit TipConfirmationControl(TipScreen* screen);

    void Build() override;
    void Refresh() override;

protected:
    CExperienceDriver_56* Driver() const override;

private:
    void OnConfirmClicked(CLKBaseItem*, const LKEventArgument&);
    void OnBackClicked(CLKBaseItem*, const LKEventArgument&);

    TipScreen* m_screen;
    // Both paths are looked up in Build and must match the item names in the tree, or the button
    // gets no handler.
    const char* m_confirmPath = "base.main_box.full_content.confirm";
    const char* m_backPath = "base.back_to_tip_selection.back";
};

}  // namespace Exp56
