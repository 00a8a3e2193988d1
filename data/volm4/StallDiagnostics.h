/*
 * Defines two copyable value types: a set of status texts with two numbers, and a single text
 * wrapped as an object. In the first, every text starts with a placeholder, so a snapshot that is
 * only partly filled still has something to show for each entry. Setters overwrite, getters hand
 * out the current value, and Clone gives a separate object owned by the caller. Neither type
 * locks, so one thread should finish filling an object before another reads it.
 */
#pragma once

#include <memory>
#include <string>

// The snapshot of the stall's health that the admin diagnostics screen shows. What each status text says is
// up to the module that fills it.
class CStallDiagnostics {
public:
    // Uses the implicit copy constructor, so a newly added value member is cloned without a change
    // here. A member that cannot be copied, such as a unique_ptr, would stop this from compiling.
    std::unique_ptr<CStallDiagnostics> Clone() const { return std::make_unique<CStallDiagnostics>(*this); }

    // The getters of this class return copies, so a text already fetched stays the same when the
    // snapshot is changed or destroyed.
    std::string GetCompName() const { return m_compName; }
    // The setters store the text unchecked. An empty text replaces the placeholder too and does
    // not bring it back.
    void SetCompName(const std::string& text) { m_compName = text; }
    std::string GetRegistryName() const { return m_registryName; }
    void SetRegistryName(const std::string& text) { m_registryName = text; }
    std::string GetSysTime() const { return m_sysTime; }
    void SetSysTime(const std::string& text) { m_sysTime = text; }
    std::string GetIPAdd() const { return m_ipAdd; }
    void SetIPAdd(const std::string& text) { m_ipAdd = text; }
    std::string GetSubnet() const { return m_subnet; }
    void SetSubnet(const std::string& text) { m_subnet = text; }
    std::string GetGateway() const { return m_gateway; }
    void SetGateway(const std::string& text) { m_gateway = text; }
    std::string GetPrimDNS() const { return m_primDNS; }
    void SetPrimDNS(const std::string& text) { m_primDNS = text; }
    std::string GetSecDNS() const { return m_secDNS; }
    void SetSecDNS(const std::string& text) { m_secDNS = text; }
    std::string GetAccPntConn() const { return m_accPntConn; }
    void SetAccPntConn(const std::string& text) { m_accPntConn = text; }
    std::string GetStoreIP() const { return m_storeIP; }
    void SetStoreIP(const std::string& text) { m_storeIP = text; }
    std::string GetStorePort() const { return m_storePort; }
    void SetStorePort(const std::string& text) { m_storePort = text; }
    std::string GetCurrVers() const { return m_currVers; }
    void SetCurrVers(const std::string& text) { m_currVers = text; }
    std::string GetStoreConn() const { return m_storeConn; }
    void SetStoreConn(const std::string& text) { m_storeConn = text; }
    std::string GetCardReaderStatus() const { return m_cardReaderStatus; }
    void SetCardReaderStatus(const std::string& text) { m_cardReaderStatus = text; }
    std::string GetPaymentProcessorStatus() const { return m_paymentProcessorStatus; }
    void SetPaymentProcessorStatus(const std::string& text) { m_paymentProcessorStatus = text; }
    std::string GetCarDetectionStatus() const { return m_carDetectionStatus; }
    void SetCarDetectionStatus(const std::string& text) { m_carDetectionStatus = text; }
    std::string GetCameraStatus() const { return m_cameraStatus; }
    void SetCameraStatus(const std::string& text) { m_cameraStatus = text; }
    std::string GetSonarStatus() const { return m_sonarStatus; }
    void SetSonarStatus(const std::string& text) { m_sonarStatus = text; }
    std::string GetSonarRange() const { return m_sonarRange; }
    void SetSonarRange(const std::string& text) { m_sonarRange = text; }
    std::string GetSonarProximity() const { return m_sonarProximity; }
    void SetSonarProximity(const std::string& text) { m_sonarProximity = text; }
    std::string GetRedBtnStatus() const { return m_redBtnStatus; }
    void SetRedBtnStatus(const std::string& text) { m_redBtnStatus = text; }
    std::string GetImageVers() const { return m_imageVers; }
    void SetImageVers(const std::string& text) { m_imageVers = text; }

    // Shown as "Stall" and "Store"; set directly.
    int stall = -1;
    // Both numbers start at -1, which tells "not set" apart from a real 0.
    int store = -1;

private:
    // These starting texts are what a reader gets until the matching setter is called. Most are
    // "none"; the others already read as a status of their own, so they can't be told from a
    // reported one by the text alone.
    std::string m_compName = "none";
    std::string m_registryName = "none";
    std::string m_sysTime = "none";
    std::string m_ipAdd = "none";
    std::string m_subnet = "none";
    std::string m_gateway = "none";
    std::string m_primDNS = "none";
    std::string m_secDNS = "none";
    std::string m_accPntConn = "none";
    std::string m_storeIP = "none";
    std::string m_storePort = "none";
    std::string m_currVers = "none";
    std::string m_storeConn = "none";
    // Starts as "Connecting", so it reads as an attempt in progress before anything has been
    // reported.
    std::string m_cardReaderStatus = "Connecting";
    std::string m_paymentProcessorStatus = "none";
    std::string m_carDetectionStatus = "No car events";
    std::string m_cameraStatus = "Off";
    std::string m_sonarStatus = "Off";
    // The range and proximity are kept as text, which lets "?" stand for a reading not yet taken;
    // code that wants a number has to allow for it.
    std::string m_sonarRange = "?";
    std::string m_sonarProximity = "?";
    std::string m_redBtnStatus = "No button events";
    std::string m_imageVers = "none";
};

// A text carried in a bus packet's payload slot (the admin login's typed password, among others).
class TextPayload {
public:
    TextPayload() = default;
    // Explicit, so a plain string does not turn into a payload unnoticed; the argument is moved
    // into the member.
    explicit TextPayload(std::string text) : m_text(std::move(text)) {}

    // The clone holds its own copy of the text, so changing or destroying either object leaves the
    // other as it was.
    std::unique_ptr<TextPayload> Clone() const { return std::make_unique<TextPayload>(m_text); }
    // Returns a reference, unlike the getters of the snapshot class: it is valid only while the
    // payload lives, and SetText changes what it shows.
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

private:
    std::string m_text;
};
