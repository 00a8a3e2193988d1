/*
 * Pins what a diagnostics record shows before anything has been reported, and that copies of it
 * share no state with their source. Stall and store numbers start at -1, while the texts start as
 * placeholders that differ by field.
 */
#include "data/volm4/StallDiagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StallDiagnostics, NewRecordShowsNothingKnownYet)
{
    // Being const, the record also proves that the getters can be called on a read-only one.
    const CStallDiagnostics diagnostics;
    EXPECT_EQ(diagnostics.stall, -1);
    EXPECT_EQ(diagnostics.store, -1);
    // The placeholders are not uniform: devices show "Off", ranges "?", and the card reader
    // "Connecting", so a change to one default must be matched here.
    const std::pair<std::string, std::string> shown[] = {
        {diagnostics.GetCompName(), "none"},       {diagnostics.GetRegistryName(), "none"},
        {diagnostics.GetSysTime(), "none"},        {diagnostics.GetIPAdd(), "none"},
        {diagnostics.GetSubnet(), "none"},         {diagnostics.GetGateway(), "none"},
        {diagnostics.GetPrimDNS(), "none"},        {diagnostics.GetSecDNS(), "none"},
        {diagnostics.GetAccPntConn(), "none"},     {diagnostics.GetStoreIP(), "none"},
        {diagnostics.GetStorePort(), "none"},      {diagnostics.GetCurrVers(), "none"},
        {diagnostics.GetStoreConn(), "none"},      {diagnostics.GetCardReaderStatus(), "Connecting"},
        {diagnostics.GetPaymentProcessorStatus(), "none"}, {diagnostics.GetCarDetectionStatus(), "No car events"},
        {diagnostics.GetCameraStatus(), "Off"},    {diagnostics.GetSonarStatus(), "Off"},
        {diagnostics.GetSonarRange(), "?"},        {diagnostics.GetSonarProximity(), "?"},
        {diagnostics.GetRedBtnStatus(), "No button events"}, {diagnostics.GetImageVers(), "none"},
    };
    for (const auto& [value, expected] : shown)
        EXPECT_EQ(value, expected);
}

TEST(StallDiagnostics, CloneIsIndependent)
{
    CStallDiagnostics diagnostics;
    diagnostics.stall = 4;
    diagnostics.SetSonarRange("120");
    auto clone = diagnostics.Clone();
    EXPECT_EQ(clone->stall, 4);
    EXPECT_EQ(clone->GetSonarRange(), "120");
    // Changes go to the clone after copying; the source must keep "120" and its untouched store of
    // -1.
    clone->SetSonarRange("80");
    clone->store = 9;
    EXPECT_EQ(diagnostics.GetSonarRange(), "120");
    EXPECT_EQ(diagnostics.store, -1);

    // TextPayload follows the same rule: new text in the copy leaves the source text alone.
    TextPayload password("1234");
    auto copy = password.Clone();
    copy->SetText("0000");
    EXPECT_EQ(password.GetText(), "1234");
}

} // namespace
