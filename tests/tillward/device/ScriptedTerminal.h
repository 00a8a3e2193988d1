/*
 * Stands in for the payment terminal so that tests can script its answers and then check which
 * calls reached it and in what order. Setters go through Note, which records the call; most
 * getters go through Answer, which records the call and returns a public field. A test changes
 * those fields through Script and reads the record through Calls or CountOf. Setters do not
 * influence later answers: what a getter returns comes from the script alone.
 */
#pragma once

#include "tillward/device/QuindelCommunication.h"
#include "utilities/Event.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The payment library wrapper with the terminal's answers given by the test. It loads nothing; every call
// it takes is noted as a line ("SetPurchaseAmount 1500"). The one-shot threads of the device manager call it
// too, so everything is under one lock. SignOff and SignOn wait on their gate while the test holds it shut.
class ScriptedTerminal : public CQuindelCommunication {
public:
    ScriptedTerminal()
        : CQuindelCommunication("/nonexistent/QEV_POS.so")
    {
        // Both gates are opened before another thread can call in, so SignOff and SignOn hold up
        // only the tests that shut one.
        m_signOffGate.Set(1);
        m_signOnGate.Set(1);
    }

    // The terminal's answers.
    bool loadable = true;
    bool ready = true;
    int scatStatus = 1;
    int valid = 1;
    int hostStatus = 1;
    int transactionTimeout = 30;
    std::string responseCode = "AA";
    // Not derived from SetPurchaseAmount: after a purchase of 1500 this still answers 0 until the
    // test sets it.
    int approved = 0;
    std::string authorization = "A12345";
    std::string sequence = "000042";
    std::string cardType = "VI";
    std::string maskedNumber = "411111******1111";
    std::string expiration = "2812";
    std::string track1 = "%B411111******1111^TEST/VALKO^2812?";
    std::string customerReceipt = "SALE^";
    std::string storeReceipt = "SALE MERCHANT^";
    bool balanceAvailable = false;
    int balance = 0;

    // Runs the change under the lock, so several fields switch together as seen by any one call.
    // The change must only touch fields: calling Calls or an override from it would lock the
    // non-recursive mutex twice.
    template <typename Change>
    void Script(Change change)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        change(*this);
    }
    // Returns a copy, so the caller can walk it while other threads append.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }
    // Compares whole lines, arguments included: after "SetPurchaseAmount 1500", counting
    // "SetPurchaseAmount" gives 0.
    int CountOf(const std::string& call)
    {
        const std::vector<std::string> calls = Calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // Empties only the record; the answers, the loaded flag and the gates stay as they are.
    void ClearCalls()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.clear();
    }
    CEvent& SignOffGate() { return m_signOffGate; }
    CEvent& SignOnGate() { return m_signOnGate; }

    // With loadable false the call is still noted, but IsDllLoaded then answers false.
    void LoadDll() override { Note("LoadDll", [&] { m_loaded = loadable; }); }
    void UnloadDll() override { Note("UnloadDll", [&] { m_loaded = false; }); }
    // Leaves no line in the record, so a caller may poll it without disturbing counts.
    bool IsDllLoaded() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_loaded;
    }
    // Notes the call before waiting, and Note has released the lock by then: a test can see that
    // the sign-on has started and still use the other methods while this thread is held.
    void SignOn(const std::string& lane) override
    {
        Note("SignOn " + lane);
        m_signOnGate.Wait(60000);
    }
    void SignOff() override
    {
        Note("SignOff");
        m_signOffGate.Wait(60000);
    }
    bool IsScatReady() override { return Answer("IsScatReady", ready); }
    void BeginOrder() override { Note("BeginOrder"); }
    void SetTicketNumber(const std::string& ticketNumber) override { Note("SetTicketNumber " + ticketNumber); }
    void SetTenderGift() override { Note("SetTenderGift"); }
    void SetTenderDefault() override { Note("SetTenderDefault"); }
    void SetTransactionPurchase() override { Note("SetTransactionPurchase"); }
    void SetTransactionVoid(const std::string& sequence) override { Note("SetTransactionVoid " + sequence); }
    void SetPurchaseAmount(int cents) override { Note("SetPurchaseAmount " + std::to_string(cents)); }
    int GetScatStatus() override { return Answer("GetScatStatus", scatStatus); }
    // The bits are filled in even when the scripted result is 1, so they say nothing about whether
    // the data was valid.
    int ValidateData(std::string& missingFieldBits) override
    {
        missingFieldBits = "2";
        return Answer("ValidateData", valid);
    }
    int GetTransactionTimeout() override { return Answer("GetTransactionTimeout", transactionTimeout); }
    // The return value is fixed; a test scripts the outcome through hostStatus, responseCode and
    // approved.
    int32_t SendTransaction() override
    {
        Note("SendTransaction");
        return 1;
    }
    void SetAmountChangeAllowed(bool allowed) override
    {
        Note(std::string("SetAmountChangeAllowed ") + (allowed ? "1" : "0"));
    }
    int GetHostStatus() override { return Answer("GetHostStatus", hostStatus); }
    std::string GetResponseCode() override { return Answer("GetResponseCode", responseCode); }
    int GetApprovedAmount() override { return Answer("GetApprovedAmount", approved); }
    void TransactionComplete() override { Note("TransactionComplete"); }
    int32_t EndOrder() override
    {
        Note("EndOrder");
        return 1;
    }
    void Reset() override { Note("Reset"); }
    std::string GetAuthorizationNumber() override { return Answer("GetAuthorizationNumber", authorization); }
    std::string GetSequenceNumber() override { return Answer("GetSequenceNumber", sequence); }
    std::string GetCardType() override { return Answer("GetCardType", cardType); }
    std::string GetMaskedCardNumber() override { return Answer("GetMaskedCardNumber", maskedNumber); }
    std::string GetMaskedExpirationDate() override { return Answer("GetMaskedExpirationDate", expiration); }
    std::string GetMaskedTrack1() override { return Answer("GetMaskedTrack1", track1); }
    std::string GetCustomerReceipt() override { return Answer("GetCustomerReceipt", customerReceipt); }
    std::string GetStoreReceipt() override { return Answer("GetStoreReceipt", storeReceipt); }
    // Does not use Answer because the flag and the amount must be read under one hold of the lock.
    // Without an available balance, cents is set to 0 whatever balance holds.
    bool GetAccountBalance(int& cents) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back("GetAccountBalance");
        cents = balanceAvailable ? balance : 0;
        return balanceAvailable;
    }
    void SetManualEntry() override { Note("SetManualEntry"); }
    int32_t SetCardNumber(const std::string& cardNumber) override
    {
        Note("SetCardNumber " + cardNumber);
        return 1;
    }

private:
    // The effect runs under the same hold as the note, so no reader finds the call recorded
    // without its result. It must not lock again.
    void Note(const std::string& call, const std::function<void()>& effect = {})
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(call);
        if (effect) {
            effect();
        }
    }
    // Takes the value by reference so that the field is read here, under the lock; by value, it
    // would be copied before the lock is taken and could race with Script.
    template <typename T>
    T Answer(const char* call, const T& value)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(call);
        return value;
    }

    // Guards the record, the loaded flag and the scripted answers; mutable because the const
    // IsDllLoaded locks it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    bool m_loaded = false;
    CEvent m_signOffGate;
    CEvent m_signOnGate;
};
