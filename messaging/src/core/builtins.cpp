// The built-in message classes, declared in their fixed order. Numbers, names, field order and counts are
// part of the wire format shared with peers, so they must not change.
#include <initializer_list>

#include "messaging/protocols.h"
#include "messaging/registry.h"

namespace meridan::messaging {

namespace {

// Each helper yields a one-occurrence field of the named wire type; fields with several
// occurrences are written out in braces, such as {"LONG", 60, "Number"}.
FieldSpec S(std::string_view name) {
    return {"STRING", 1, name};
}
FieldSpec L(std::string_view name) {
    return {"LONG", 1, name};
}
FieldSpec H(std::string_view name) {
    return {"SHORT", 1, name};
}
FieldSpec W(std::string_view name) {
    return {"WORD", 1, name};
}
FieldSpec D(std::string_view name) {
    return {"DWORD", 1, name};
}
FieldSpec B(std::string_view name) {
    return {"BYTE", 1, name};
}
FieldSpec C(std::string_view name) {
    return {"CHAR", 1, name};
}
FieldSpec F(std::string_view name) {
    return {"FILE", 1, name};
}
FieldSpec U(std::string_view name) {
    return {"BUFFER", 1, name};
}

// Declares the types of one class and remembers whether any declaration failed.
class Declarer {
  public:
    // A null class, from a failed declareClass, starts the declarer as failed, so every type()
    // call returns null.
    explicit Declarer(MessageClass* cls) : cls_(cls), ok_(cls != nullptr) {}
    // Once a declaration fails, every later call returns null without declaring anything, so the
    // remaining types of that class are never declared and ok() stays false.
    MessageType* type(std::int16_t number, std::string_view name, std::initializer_list<FieldSpec> fields) {
        if (!ok_)
            return nullptr;
        MessageType* declared = cls_->declareType(name, number, fields);
        ok_ = declared != nullptr;
        return declared;
    }
    bool ok() const { return ok_; }

  private:
    MessageClass* cls_;
    bool ok_;
};

// Declares class "DG" with types 1 to 19 in number order; the result is false if the class or any
// of its types could not be declared.
bool declareDg(Registry& registry) {
    Declarer d(registry.declareClass("DG", protocol::kDg));
    d.type(1, "SendFile", {S("Command"), L("Identity"), H("NbFiles"), H("NbFile"), F("File")});
    d.type(2, "GetFiles",
           {S("Command"), L("Identity"), S("FileNames"), S("LocalRepertory"), C("FileType"),
            C("LocalFileLoc"), C("DistantFileLoc")});
    d.type(3, "GetFile",
           {S("Command"), L("Identity"), S("FileName"), S("DestName"), C("FileType"), C("LocalFileLoc"),
            C("DistantFileLoc")});
    d.type(4, "RemoveFiles", {S("Command"), L("Identity"), S("FileNames"), C("FileLoc")});
    d.type(5, "RenameFile", {S("Command"), L("Identity"), S("OldName"), S("NewName"), C("FileLoc")});
    d.type(6, "FileReply",
           {S("Command"), L("Identity"), S("FileName"), H("NbFiles"), H("NbFile"), L("Error")});
    d.type(7, "ChangeDir", {S("Command"), L("Identity"), S("NewDir"), C("FileLoc")});
    d.type(8, "MakeDir", {S("Command"), L("Identity"), S("Dir"), C("FileLoc")});
    d.type(9, "RemoveDir", {S("Command"), L("Identity"), S("Dir"), C("FileLoc")});
    d.type(10, "GetDir", {S("Command"), L("Identity"), C("FileLoc")});
    d.type(11, "DirReply", {S("Command"), L("Identity"), S("Dir"), L("Error")});
    d.type(12, "PutError", {S("Param"), L("Identity"), H("Stop"), L("Error")});
    d.type(13, "AckMessage", {L("Identity"), D("Date"), D("Hour"), L("Error")});
    d.type(14, "SendClassConnection", {S("Name"), W("Port"), W("Code"), S("TableName"), B("FromTo")});
    d.type(15, "ReplyClassConnection", {S("Name"), L("Error")});
    d.type(16, "List", {S("Command"), L("Identity"), S("Name"), C("FileLoc")});
    d.type(17, "ListReply",
           {S("Command"), L("Identity"), S("Name"), S("Access"), S("Date"), B("Type"), L("Size"),
            H("NbFiles"), H("NbFile")});
    d.type(18, "Dir", {S("Command"), L("Identity"), S("Name"), C("FileLoc")});
    // The only DG type with a BUFFER field.
    d.type(19, "GDirReply", {S("Command"), L("Identity"), U("Buffer")});
    return d.ok();
}

// "Command" and "Command_Reply", shared by the mail and file-transfer clients.
void declareCommands(Declarer& d) {
    // Takes numbers 1 and 2, so each class that calls it numbers its own types from 3 and must
    // call it first.
    d.type(1, "Command", {L("Identity"), S("Value"), S("Par")});
    d.type(2, "Command_Reply", {L("Identity"), S("Value"), S("Par"), L("Code"), S("Reply")});
}

bool declareFtp(Registry& registry) {
    Declarer d(registry.declareClass("FTP", protocol::kFtp));
    declareCommands(d);
    d.type(3, "dir", {L("Identity"), S("Value"), S("Par"), S("NetId"), L("Port")});
    d.type(4, "dir_reply",
           {L("Identity"), S("Value"), S("Par"), L("Error"), S("NetId"), L("Port"), U("Buffer")});
    d.type(5, "get", {L("Identity"), S("FileName"), S("DestName"), C("FileType"), S("NetId"), L("Port")});
    // Number 7 is declared before number 6, so declaration order and numbers differ here; both are
    // part of the wire format.
    d.type(7, "get_reply", {L("Identity"), S("Value"), L("Error"), S("NetId"), L("Port"), F("File")});
    d.type(6, "put", {L("Identity"), F("File"), S("NetId"), L("Port")});
    d.type(8, "put_reply",
           {L("Identity"), S("Value"), L("Error"), S("FileName"), S("DestName"), S("NetId"), L("Port")});
    return d.ok();
}

bool declareSmtp(Registry& registry) {
    Declarer d(registry.declareClass("SMTP", protocol::kSmtp));
    declareCommands(d);
    // Apart from "Identity", the string fields match the members of MailRequest by name.
    d.type(
        3, "Send",
        {L("Identity"), S("From"), S("To"), S("Cc"), S("Bcc"), S("Object"), S("Subject"), S("Attachment")});
    return d.ok();
}

bool declarePop(Registry& registry) {
    Declarer d(registry.declareClass("POP", protocol::kPop));
    declareCommands(d);
    // "Number" and "Size" have 60 occurrences each; every other field has one.
    d.type(3, "List_Reply",
           {L("Identity"),
            S("Value"),
            S("Par"),
            S("Reply"),
            L("Code"),
            {"LONG", 60, "Number"},
            {"LONG", 60, "Size"},
            L("TotalNumber"),
            L("TotalSize")});
    d.type(4, "Stat_Reply",
           {L("Identity"), S("Value"), S("Par"), S("Reply"), L("Code"), L("TotalNumber"), L("TotalSize")});
    // Holds what parseMail reads from a retrieved mail. "To", "Cc" and "Bcc" have 200 occurrences
    // each.
    d.type(5, "Retr_Reply",
           {L("Identity"),
            S("Value"),
            S("Par"),
            S("Reply"),
            L("Code"),
            L("Size"),
            S("Date"),
            S("From"),
            {"STRING", 200, "To"},
            {"STRING", 200, "Cc"},
            {"STRING", 200, "Bcc"},
            S("Subject"),
            S("Body"),
            S("Attachment")});
    return d.ok();
}

// Both "TCP" and "MT" get the one type "Stream" with a single BUFFER field "Buffer", the shape
// that StreamDecoder's constructor requires.
bool declareStreamClass(Registry& registry, std::string_view name, std::int16_t number) {
    Declarer d(registry.declareClass(name, number));
    d.type(1, "Stream", {U("Buffer")});
    return d.ok();
}

bool declareHttp(Registry& registry) {
    Declarer d(registry.declareClass("HTTP", protocol::kHttp));
    // The result is kept so that more fields can be added after the initializer list.
    MessageType* request = d.type(1, "Request",
                                  {S("Request-Line"),
                                   S("Cache-Control"),
                                   S("Connection"),
                                   S("Date"),
                                   S("Pragma"),
                                   S("Trailer"),
                                   S("Transfer-Encoding"),
                                   S("Upgrade"),
                                   S("Via"),
                                   S("Warning"),
                                   S("Accept"),
                                   S("Accept-Charset"),
                                   S("Accept-Encoding"),
                                   S("Accept-Language"),
                                   S("Authorization"),
                                   S("Expect"),
                                   S("From"),
                                   S("Host"),
                                   S("If-Match"),
                                   S("If-Modified-Since"),
                                   S("If-None-Match"),
                                   S("If-Range"),
                                   S("If-Unmodified-Since"),
                                   S("Max-Forwards"),
                                   S("Proxy-Authorzation"),
                                   S("Range"),
                                   S("Referer"),
                                   S("TE"),
                                   S("User-Agent")});
    // A failed Request declaration leaves request null; the extra fields are then skipped, and
    // d.ok() reports the failure.
    if (request != nullptr) {
        for (std::string_view header : {"Allow", "Content-Encoding", "Content-Language", "Content-Length",
                                        "Content-Location", "Content-MD5", "Content-Range", "Content-Type",
                                        "Expires", "Last-Modified", "Proxy-Connection", "Cookie"}) {
            // A failed addField returns at once, so "Response" is not declared either.
            if (request->addField("STRING", 1, header) == nullptr)
                return false;
        }
        // The BUFFER "Content" comes after every header field.
        if (request->addField("BUFFER", 1, "Content") == nullptr)
            return false;
    }
    // Its last field is the BUFFER "Content", as in the extended Request.
    d.type(2, "Response",
           {S("Status-Line"),
            S("Cache-Control"),
            S("Connection"),
            S("Date"),
            S("Pragma"),
            S("Trailer"),
            S("Transfer-Encoding"),
            S("Upgrade"),
            S("Via"),
            S("Warning"),
            S("Accept-Ranges"),
            S("Age"),
            S("Etag"),
            S("Location"),
            S("Proxy-Connection"),
            S("Retry-After"),
            S("Server"),
            S("Vary"),
            S("WWW-Authenticate"),
            S("Allow"),
            S("Content-Encoding"),
            S("Content-Language"),
            S("Content-Length"),
            S("Content-Location"),
            S("Content-MD5"),
            S("Content-Range"),
            S("Content-Type"),
            S("Expires"),
            S("Last-Modified"),
            S("P3P"),
            U("Content")});
    return d.ok();
}

bool declareDns(Registry& registry) {
    Declarer d(registry.declareClass("DNS", protocol::kDns));
    // Both types carry number 1; a lookup by number finds "Query", the first declared.
    d.type(1, "Query",
           {L("Identity"), W("Operation"), W("QClass"), W("QType"), S("Domain"), U("RecordData")});
    // Repeats the first five fields of "Query", then adds the reply counts and four fields of 60
    // occurrences each.
    d.type(1, "Reply",
           {L("Identity"),
            W("Operation"),
            W("QClass"),
            W("QType"),
            S("Domain"),
            W("Code"),
            W("AnswerCount"),
            W("AuthorityCount"),
            W("AdditionalCount"),
            {"WORD", 60, "Section"},
            {"STRING", 60, "Name"},
            {"WORD", 60, "Type"},
            {"STRING", 60, "Value"}});
    return d.ok();
}

bool declareDb(Registry& registry) {
    Declarer d(registry.declareClass("DB", protocol::kDbClass));
    d.type(1, "ExecuteQuery", {L("Identity"), S("Name"), S("SqlStatement"), D("Every"), D("MaxRows")});
    d.type(2, "ExecuteUpdate", {S("IdentStatic"), S("SqlStatement"), B("Commit")});
    d.type(3, "ResultHeader", {S("ClassName"), S("QueryName")});
    d.type(4, "ResultSet", {L("RowsNumber"), U("Buffer"), B("LastContext")});
    d.type(5, "AckStatement",
           {L("Identity"), L("RowsProcessed"), L("SqlCode"), S("SqlErrMsg"), S("SqlStatement"), H("Print"),
            H("Stop")});
    d.type(6, "DisconnectClient", {B("Commit")});
    d.type(7, "CommitOrRollback", {B("Commit")});
    // An empty field list still declares the type.
    d.type(8, "CancelStatement", {});
    d.type(9, "AskShow", {S("SqlStatement"), B("StorageType")});
    d.type(10, "ReceiveShowBuffer", {U("Buffer"), B("LastContext")});
    return d.ok();
}

}  // namespace

// Each class is declared whatever happened before it. The call comes first in declareX(*this) &&
// ok, so an earlier false does not short-circuit it away. The result is true only when every class
// and type was declared.
bool Registry::declareBuiltInClasses() {
    bool ok = declareDg(*this);
    ok = declareFtp(*this) && ok;
    ok = declareSmtp(*this) && ok;
    ok = declarePop(*this) && ok;
    ok = declareStreamClass(*this, "TCP", protocol::kTcpClass) && ok;
    ok = declareStreamClass(*this, "MT", protocol::kMt) && ok;
    // "FIOP" types are declared on demand by the applications that use it.
    ok = (declareClass("FIOP", protocol::kFiop) != nullptr) && ok;
    ok = declareHttp(*this) && ok;
    ok = declareDns(*this) && ok;
    ok = declareDb(*this) && ok;
    return ok;
}

}  // namespace meridan::messaging
