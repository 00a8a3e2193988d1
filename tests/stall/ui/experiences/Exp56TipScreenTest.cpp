// The tip screen, its menu and its confirmation, headless on a real window.

#include "Exp56PaymentFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace exp56_test;
using Code = PaymentEventCode;

// Plays the customer on the tip screen: each test starts a payment campaign, has the driver offer
// a tip, then fires clicks on the items of the menu and the confirmation and reads back their
// texts, the screen's view and the tips posted.
class Exp56TipScreenTest : public Exp56PaymentFixture {
protected:
    // The payment driver offers the tip after the swipe; the experience enters Tip with it.
    void OfferTip(int32_t amountDue)
    {
        // The assertions make sure the screen is really up, since the item getters below are used
        // straight after. The result of the last call is dropped: it is there so that a later
        // TipsSent() lists just what follows this offer.
        m_driver->OnTipEvent(Event(Code::TipOffered, amountDue));
        ASSERT_EQ(m_driver->GetState(), ExperienceState::Tip);
        ASSERT_TRUE(Tip()->IsShowing());
        TipsSent();
    }

    void StartTipping()
    {
        Start(PaymentCampaign());
        m_driver->ShowScreen("Payment");
    }

    CLKBaseItem* MenuItem() const { return TipMenu()->GetItem(); }
    CLKBaseItem* ConfirmationItem() const { return TipConfirmation()->GetItem(); }

    bool Active(const char* name) const { return Tip()->IsControlActive(name); }
};

TEST_F(Exp56TipScreenTest, KeepTheChangeRoundsUpToTheNextWholeDollar)
{
    // All amounts are cents. 1234 goes up to 1300, so the tip is 66; a whole-dollar amount moves
    // on to the next dollar, so 1200 gives 100 and even 0 gives 100, never a tip of nothing.
    const struct {
        int32_t amountDue;
        int32_t tip;
    } cases[] = { { 1234, 66 }, { 1200, 100 }, { 1299, 1 }, { 1201, 99 }, { 0, 100 }, { 5, 95 } };
    for (const auto& c : cases) {
        EXPECT_EQ(Exp56::TipScreen::KeepTheChangeTip(c.amountDue), c.tip) << c.amountDue;
    }
}

// One card and what must follow from it: amounts are in cents, card is the item path that gets the
// click, and the two texts are compared exactly as the confirmation shows them.
struct TipCase {
    const char* name;
    int32_t amountDue;
    const char* card;
    int32_t tip;
    const char* total;
    const char* tipText;
};

// Each card leads to the confirmation of its tip; confirming posts it once and leaves Tip.
TEST_F(Exp56TipScreenTest, EachCardIsConfirmedWithItsTipAndTheTotal)
{
    // Totals are due plus tip: 1234 + 66 is 13.00 and 1234 + 200 is 14.34. The disabled-look cards
    // are other items but must lead to the same tip as their normal twins.
    const TipCase cases[] = {
        { "keep the change", 1234, "base.card_keep_the_change.mouse", 66, "13.00", "0.66" },
        { "keep the change on whole dollars", 1200, "base.card_keep_the_change.mouse", 100, "13.00", "1.00" },
        { "one dollar", 1234, "base.card_one_dollar_tip.mouse", 100, "13.34", "1.00" },
        { "two dollars", 1234, "base.card_two_dollar_tip.mouse", 200, "14.34", "2.00" },
        { "two dollars, disabled look", 1234, "base.card_two_dollar_tip_disabled.mouse", 200, "14.34", "2.00" },
        { "not today", 1234, "base.card_not_today.mouse", 0, "12.34", "0.00" },
        { "not today, disabled look", 1234, "base.card_not_today_disabled.mouse", 0, "12.34", "0.00" },
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartTipping();
        OfferTip(c.amountDue);
        EXPECT_EQ(Text(MenuItem(), "banner-text"), "Tip on " + FormatCents(c.amountDue) + "?");
        EXPECT_EQ(Flag(MenuItem(), "card-bottom-visible"), 1);
        Fire(MenuItem(), c.card, "onPrimaryClick");
        EXPECT_EQ(Tip()->GetView(), 1);
        EXPECT_TRUE(Active("TipConfirmation"));
        EXPECT_FALSE(Active("TipMenu"));
        EXPECT_EQ(Text(ConfirmationItem(), "order_amount"), FormatCents(c.amountDue));
        EXPECT_EQ(Text(ConfirmationItem(), "tip_amount"), c.tipText);
        EXPECT_EQ(Text(ConfirmationItem(), "total_amount"), c.total);
        EXPECT_EQ(Text(ConfirmationItem(), "side-image"), "payment_mode_card_side.png");
        EXPECT_EQ(Flag(ConfirmationItem(), "back-to-tip-selection-visible"), 1);
        Fire(ConfirmationItem(), "base.main_box.full_content.confirm", "onClicked");
        // Exactly one element is expected, also for "not today": declining still posts a tip, of
        // 0.
        EXPECT_EQ(TipsSent(), std::vector<int32_t> { c.tip });
        EXPECT_NE(m_driver->GetState(), ExperienceState::Tip);
        // Every case gets a fresh driver. The new one is constructed before the assignment
        // destroys the old one, so the old one is stopped and torn down first.
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
    }
}

TEST_F(Exp56TipScreenTest, BackReturnsToTheMenuWithoutSendingAndTheCardsShowTheirPressedLooks)
{
    StartTipping();
    OfferTip(1234);
    // The click is sent in its parts: down swaps the image and shifts the content, up restores
    // both, and neither opens the confirmation; only the click at the end does.
    Fire(MenuItem(), "base.card_two_dollar_tip.mouse", "onPrimaryDown");
    EXPECT_EQ(Text(MenuItem(), "right-card-image"), "payment_menu_app_pressed.png");
    EXPECT_EQ(Int(MenuItem(), "new-content-offset-left"), 20);
    Fire(MenuItem(), "base.card_two_dollar_tip.mouse", "onPrimaryUp");
    EXPECT_EQ(Text(MenuItem(), "right-card-image"), "TippingCard2.png");
    EXPECT_EQ(Int(MenuItem(), "new-content-offset-bottom"), 0);
    Fire(MenuItem(), "base.card_two_dollar_tip.mouse", "onPrimaryClick");
    Fire(ConfirmationItem(), "base.back_to_tip_selection.back", "onClicked");
    // View 0 is the menu and view 1 the confirmation.
    EXPECT_EQ(Tip()->GetView(), 0);
    EXPECT_TRUE(Active("TipMenu"));
    EXPECT_EQ(Tip()->GetTip(), 200) << "kept until the next choice";
    EXPECT_TRUE(TipsSent().empty());
    EXPECT_EQ(m_driver->GetState(), ExperienceState::Tip);
}

// The experience may start while a payment runs: the driver then holds no payment event, only the tip's.
TEST_F(Exp56TipScreenTest, TheTipIsAddedToTheTipEventsAmountWithoutAPaymentEventHeld)
{
    StartTipping();
    ASSERT_EQ(m_driver->GetPaymentState(), nullptr);
    OfferTip(1234);
    EXPECT_EQ(Tip()->GetAmountDue(), 1234);
    Fire(MenuItem(), "base.card_keep_the_change.mouse", "onPrimaryClick");
    EXPECT_EQ(Text(ConfirmationItem(), "total_amount"), "13.00");
}

TEST_F(Exp56TipScreenTest, EveryShowingHasTheTrayAndHotspotsAndStartsAtTheMenuWithNoTip)
{
    StartTipping();
    // The second round shows that nothing is carried over: the first one leaves with the
    // confirmation open and a tip of 100 chosen.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        OfferTip(1234);
        for (const char* name : { "Tray", "LeftHotspot", "RightHotspot", "TipMenu" }) {
            EXPECT_TRUE(Active(name)) << name;
        }
        EXPECT_FALSE(Active("TipConfirmation"));
        EXPECT_EQ(Tip()->GetTip(), 0);
        Fire(MenuItem(), "base.card_one_dollar_tip.mouse", "onPrimaryClick");
        ASSERT_EQ(Tip()->GetView(), 1);
        // The tip ends without a confirm: the payment goes on.
        Send(Event(Code::AmountChanged, 1234));
        ASSERT_EQ(m_driver->GetState(), ExperienceState::Payment);
    }
}

TEST_F(Exp56TipScreenTest, ADoubleTapOnConfirmSendsTheTipOnce)
{
    StartTipping();
    OfferTip(1234);
    Fire(MenuItem(), "base.card_one_dollar_tip.mouse", "onPrimaryClick");
    // Looked up once, because the first confirm leaves the tip screen and the second tap has to
    // hit the same item.
    CLKBaseItem* confirmation = ConfirmationItem();
    Fire(confirmation, "base.main_box.full_content.confirm", "onClicked");
    Fire(confirmation, "base.main_box.full_content.confirm", "onClicked");
    EXPECT_EQ(TipsSent(), std::vector<int32_t> { 100 });
}

}  // namespace
