// The XML of a workbook's parts, read through expat as a stream of element
// starts, ends and texts handed to a sink; no document type declaration is
// ever read, so no entity is declared or expanded.
#pragma once
#include <expat.h>
#include <new>
#include <string>
#include <string_view>

namespace xlsx {

// The local part of an element or attribute name ("x:c" -> "c"), so that
// files written with a namespace prefix read the same.
std::string_view Local(const char* name);
// The value of the attribute with this local name, or nullptr.
const char* Attr(const char** atts, std::string_view name);
// An attribute that says yes ("1" or "true").
bool IsTrue(const char* v);

class XmlParser;

class XmlSink {
public:
    virtual ~XmlSink() = default;
    virtual void Start(std::string_view name, const char** atts) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(const char*, int) {}

protected:
    // From a handler: stops the parse with an error.
    void Fail(std::string why);

private:
    friend class XmlParser;
    XmlParser* parser_ = nullptr;
};

class XmlParser {
public:
    XmlParser(XmlSink& sink, std::string part) : sink_(sink), part_(std::move(part)) {
        sink_.parser_ = this;
        p_ = XML_ParserCreate(nullptr);
        XML_SetUserData(p_, this);
        XML_SetElementHandler(p_, &XmlParser::OnStart, &XmlParser::OnEnd);
        XML_SetCharacterDataHandler(p_, &XmlParser::OnText);
        // No document type declaration is read: no entity of any kind is
        // ever declared, so none is expanded and no external one is loaded.
        XML_SetStartDoctypeDeclHandler(p_, &XmlParser::OnDoctype);
        XML_SetEntityDeclHandler(p_, &XmlParser::OnEntity);
        XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~XmlParser() {
        if (sink_.parser_ == this) sink_.parser_ = nullptr;
        XML_ParserFree(p_);
    }
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    enum class Status { Ok, Suspended, Error };

    // n bytes read into Buffer(); final: nothing follows.
    Status Parse(int n, bool final) { return Result(XML_ParseBuffer(p_, n, final)); }
    Status Resume() { return Result(XML_ResumeParser(p_)); }
    void* Buffer(int n) { return XML_GetBuffer(p_, n); }

    // From a handler: stop with an error, or pause after the current element.
    void Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        XML_StopParser(p_, XML_FALSE);
    }
    void Suspend() { XML_StopParser(p_, XML_TRUE); }
    const std::string& Error() const { return error_; }

private:
    Status Result(XML_Status s) {
        if (s == XML_STATUS_SUSPENDED) return Status::Suspended;
        if (s == XML_STATUS_OK) return Status::Ok;
        if (error_.empty())
            error_ = part_ + " のXMLが正しくありません。(" + std::to_string(XML_GetCurrentLineNumber(p_)) +
                     "行目: " + XML_ErrorString(XML_GetErrorCode(p_)) + ")";
        return Status::Error;
    }
    // The handlers run inside expat, which no exception may cross: memory
    // that runs out ends the parse with an error instead.
    template <class F>
    static void Guarded(void* u, F f) {
        auto* self = static_cast<XmlParser*>(u);
        try {
            f(self->sink_);
        } catch (const std::bad_alloc&) {
            self->Fail(self->part_ + " を読むためのメモリが足りません。");
        }
    }
    static void OnStart(void* u, const char* name, const char** atts) {
        Guarded(u, [&](XmlSink& s) { s.Start(Local(name), atts); });
    }
    static void OnEnd(void* u, const char* name) {
        Guarded(u, [&](XmlSink& s) { s.End(Local(name)); });
    }
    static void OnText(void* u, const char* t, int n) {
        Guarded(u, [&](XmlSink& s) { s.Text(t, n); });
    }
    static void OnDoctype(void* u, const char*, const char*, const char*, int) {
        auto* self = static_cast<XmlParser*>(u);
        self->Fail(self->part_ +
                   " に文書型宣言(<!DOCTYPE>)があります。\n"
                   "実体の展開を防ぐため、文書型宣言のあるﾌｧｲﾙは読み込みません。");
    }
    static void OnEntity(void* u, const char*, int, const char*, int, const char*, const char*, const char*,
                         const char*) {
        auto* self = static_cast<XmlParser*>(u);
        self->Fail(self->part_ + " に実体宣言があります。");
    }

    XML_Parser p_;
    XmlSink& sink_;
    std::string part_;
    std::string error_;
};

}  // namespace xlsx
