/*
 * Answers the backend's HTTP requests. A handler reads its fields through FieldReader, refuses the
 * request on the first bad one, and then reads the storage or sends a change to the group
 * committer and translates the outcome into an answer. Brick changes are answered through a
 * callback; the other changes block until their result is there. The committer also reports
 * committed changes to FollowCommitted, which passes them to the room answers that FetchBricks
 * serves. RoomExists remembers rooms it has found, under a mutex, to spare brick changes a storage
 * read.
 */
#include "services/backend/http/backend_handlers.h"

#include "platform/room/ticket/room_owner_ticket.h"

#include <array>
#include <charconv>
#include <deque>
#include <map>
#include <random>

#include "catalogue/brick_catalogue_table.h"
#include "platform/engine/log.h"
#include "services/backend/export/room_export_writer.h"
#include "services/backend/http/export_download_list.h"
#include "services/backend/http/html_page.h"
#include "services/backend/http/input_checks.h"
#include "services/backend/http/ping_token.h"
#include "services/backend/storage/brick_json.h"

namespace tessellon {
namespace {

// These limits count UTF-8 bytes, not characters: a name of 100 bytes holds only 50 letters that
// take two bytes each.
constexpr std::size_t MaxRoomNameBytes = 100;
constexpr std::size_t MaxNicknameBytes = 64;
constexpr std::size_t MaxVersionBytes = 40;
constexpr std::size_t MaxConditionBytes = 8 * 1024;
constexpr std::size_t MaxStackTraceBytes = 32 * 1024;
constexpr std::size_t MaxLogTypeBytes = 32;
constexpr std::size_t MaxReportRoomBytes = 64;
// CreateRoom draws up to this many six-digit codes in a round, and then as many of eight digits.
constexpr int CodeAttemptsPerLength = 24;
constexpr double AbandonedExportSeconds = 15 * 60;

const char* const Done = "done";
const char* const PermissionsRefusal = "Error: permissions: the room is locked by its owner";
const char* const OwnerOnlyRefusal = "Error: permissions: only the room's owner may lock it";
const char* const RestoreOwnerOnlyRefusal =
    "Error: permissions: only the room's owner may restore it";
constexpr std::int32_t DefaultHistoryPageSize = 100;
constexpr std::int32_t MaxHistoryPageSize = 500;

// Reads the fields of one request, remembering the first problem; the handler answers that
// problem instead of acting once all its fields have been read.
class FieldReader {
public:
    // Keeps a reference, so the form must outlive the reader. Getters return an empty or zero
    // value on a problem, which looks like real input; nothing read may be used before Ok() has
    // been checked.
    explicit FieldReader(const FormFields& form) : _form(form) {}

    bool Ok() const { return _error.empty(); }
    // Meaningful only while Ok() is false.
    HttpAnswer Refusal() const { return HttpAnswer::Text(_status, "Error: " + _error); }

    // The length is tested first, so an oversized value is refused with 413 before its content is
    // scanned. Other problems give 400.
    std::string Text(const char* key, std::size_t maxBytes, bool multiLine = false) {
        const std::string* value = Raw(key);
        if (value == nullptr) {
            return {};
        }
        if (value->size() > maxBytes) {
            Fail(std::string(key) + " is longer than " + std::to_string(maxBytes) + " bytes", 413);
            return {};
        }
        if (!IsCleanText(*value, multiLine)) {
            Fail(std::string(key) + " is not clean UTF-8 text");
            return {};
        }
        return *value;
    }

    // The shape completes the sentence "<key> must be ...", which the client receives.
    std::string Shaped(const char* key, bool (*check)(std::string_view), const char* shape) {
        const std::string* value = Raw(key);
        if (value == nullptr) {
            return {};
        }
        if (!check(*value)) {
            Fail(std::string(key) + " must be " + shape);
            return {};
        }
        return *value;
    }

    std::string UserId(const char* key = "userid") {
        return Shaped(key, IsUserId, "a user id (8 to 64 of a-z, 0-9, - and _)");
    }
    std::string Uuid(const char* key) { return Shaped(key, IsBrickUuid, "a lower-case uuid"); }
    std::string Code(const char* key) {
        return Shaped(key, IsRoomCode, "a room code of 6 or 8 digits");
    }

    // Splits a name such as v0.2-123456 into its minor version and its code; handlers need both,
    // since a code alone does not identify a room to a client.
    RoomServiceName Room(const char* key = "room") {
        const std::string* value = Raw(key);
        if (value == nullptr) {
            return {};
        }
        auto parsed = ParseRoomServiceName(*value);
        if (!parsed) {
            Fail(std::string(key) + " must be a room name such as v0.2-123456");
            return {};
        }
        return *parsed;
    }

    // The parser reports bad input with an empty optional. The T{} returned then is a placeholder:
    // a malformed "locked" reads as false, and only Ok() tells it from a real False.
    template <typename T>
    T Number(const char* key, std::optional<T> (*parse)(std::string_view), const char* shape) {
        const std::string* value = Raw(key);
        if (value == nullptr) {
            return T{};
        }
        auto parsed = parse(*value);
        if (!parsed) {
            Fail(std::string(key) + " must be " + shape);
            return T{};
        }
        return *parsed;
    }
    float Float(const char* key) { return Number<float>(key, ParseFiniteFloat, "a finite number"); }
    double Double(const char* key) {
        return Number<double>(key, ParseFiniteDouble, "a finite number");
    }
    std::int32_t Int(const char* key) {
        return Number<std::int32_t>(key, ParseInt32, "a 32-bit integer");
    }
    bool Bool(const char* key) { return Number<bool>(key, ParseBool, "True or False"); }

    void Fail(std::string error, int status = 400) {
        // Later problems are dropped together with their status: a missing field followed by an
        // overlong one is answered with 400, not 413.
        if (_error.empty()) {
            _error = std::move(error);
            _status = status;
        }
    }

private:
    // Records a missing field itself, so callers just return their default on null. A field that
    // is present but empty is not missing; it goes on to the caller's own check.
    const std::string* Raw(const char* key) {
        const std::string* value = _form.Find(key);
        if (value == nullptr) {
            Fail(std::string("missing field ") + key);
        }
        return value;
    }

    const FormFields& _form;
    std::string _error;
    int _status = 400;
};

HttpAnswer StorageTrouble() {
    return HttpAnswer::Text(503, "Error: storage unavailable, try again later");
}

HttpAnswer NoSuchRoom() {
    return HttpAnswer::Text(404, "Error: no such room");
}

// The answer of a brick change, in the words the client looks for.
HttpAnswer BrickChangeAnswer(const ChangeResult& result) {
    switch (result.outcome) {
        case ChangeOutcome::Done:
            return HttpAnswer::Text(200, Done);
        // Sent with status 200, so the client must read the text to tell an outdated change from a
        // stored one.
        case ChangeOutcome::Outdated:
            return HttpAnswer::Text(200, "outdated: a newer change of this brick is stored");
        case ChangeOutcome::NotPermitted:
            return HttpAnswer::Text(403, PermissionsRefusal);
        case ChangeOutcome::NoSuchRoom:
            return NoSuchRoom();
        // Outcomes without a case of their own are reported as storage trouble, here and in the
        // other handlers that switch on an outcome.
        default:
            return StorageTrouble();
    }
}

void AppendJsonNumber(std::string& out, double value) {
    std::array<char, 32> buffer{};
    // Writes the shortest digits that read back as the same double, whatever the locale; 32 bytes
    // are enough for that. The value must be finite, because JSON has no way to write infinity.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), ec == std::errc{} ? end : buffer.data());
}

// These words are part of the history answer's JSON. The switch has no default, which lets a
// compiler warn when a kind is added without a name.
const char* HistoryKindName(HistoryKind kind) {
    switch (kind) {
        case HistoryKind::Submit:
            return "submit";
        case HistoryKind::Remove:
            return "remove";
        case HistoryKind::RestoreSubmit:
            return "restore-submit";
        case HistoryKind::RestoreRemove:
            return "restore-remove";
    }
    return "unknown";
}

// The ranges start at 100000 and 10000000, so a code never has a leading zero and always has its
// full length. That leaves 900,000 codes of six digits and 90 million of eight. Each thread has
// its own generator and needs no lock.
std::string RandomCode(int digits) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t low = digits == 6 ? 100000 : 10000000;
    const std::uint64_t high = digits == 6 ? 999999 : 99999999;
    return std::to_string(std::uniform_int_distribution<std::uint64_t>(low, high)(random));
}

}  // namespace

BackendHandlers::BackendHandlers(const BackendSettings& settings, VersionRule versions,
                                 BackendStorage& storage, GroupCommitter& committer,
                                 ExportWorker& exports, Clock clock)
    : _settings(settings),
      _versions(std::move(versions)),
      _storage(storage),
      _committer(committer),
      _exports(exports),
      _clock(std::move(clock)),
      _publicUrl(settings.publicUrl) {
    // The callback captures this, so the handlers must live for as long as the committer may call
    // it.
    _committer.OnCommitted(
        [this](std::span<const StorageChange> changes, std::span<const ChangeResult> results) {
            FollowCommitted(changes, results);
        });
}

// Takes a batch of changes with their results at the same positions, groups the edits by room and
// revision, and passes each group to the room answers.
void BackendHandlers::FollowCommitted(std::span<const StorageChange> changes,
                                      std::span<const ChangeResult> results) {
    // The edits of each room and revision, in the order they were applied.
    std::map<std::pair<std::string_view, std::int64_t>, std::vector<RoomRecordEdit>> edits;
    // Remembers for this batch whether a room is followed, so a room with many changes is asked
    // about once. The keys are views into the changes and hold only during this call.
    std::map<std::string_view, bool> followed;
    // A deque does not move its elements when it grows at the end, so references to earlier
    // records stay valid; a vector's would not.
    std::deque<std::string> records;
    for (std::size_t i = 0; i < changes.size() && i < results.size(); ++i) {
        // A result without a revision has nothing to be followed under.
        if (results[i].roomRevision == 0) {
            continue;
        }
        std::string_view code;
        RoomRecordEdit edit;
        if (const auto* submit = std::get_if<SubmitBrickChange>(&changes[i])) {
            code = submit->roomCode;
            edit.uuid = submit->brick.uuid;
        } else if (const auto* remove = std::get_if<RemoveBrickChange>(&changes[i])) {
            code = remove->roomCode;
            edit.uuid = remove->uuid;
        } else if (const auto* lock = std::get_if<SetLockedChange>(&changes[i])) {
            code = lock->roomCode;
        } else {
            // Kinds without a branch above, such as creating or restoring a room, are not followed
            // here.
            continue;
        }
        auto known = followed.find(code);
        if (known == followed.end()) {
            known = followed.emplace(code, _roomAnswers.Follows(code)).first;
        }
        if (!known->second) {
            continue;
        }
        // The entry is created even for a lock, which adds no edit, so that its revision is still
        // passed on with an empty list.
        std::vector<RoomRecordEdit>& roomEdits = edits[{code, results[i].roomRevision}];
        if (const auto* submit = std::get_if<SubmitBrickChange>(&changes[i])) {
            // The same text the storage keeps for the brick.
            AppendBrickRecordJson(records.emplace_back(), submit->brick);
            // Set only for a submitted brick; a removal carries the uuid alone.
            edit.record = records.back();
        }
        if (!edit.uuid.empty()) {
            roomEdits.push_back(edit);
        }
    }
    // By room, then revision: the fallback of one transaction per change gives a room
    // several revisions in one batch, each to be taken in turn.
    for (const auto& [room, roomEdits] : edits) {
        // The map's order does the sorting: if a batch gave one room revisions 7 and 8, 7 is
        // followed first.
        _roomAnswers.Follow(room.first, room.second, roomEdits);
    }
}

// Blocks the calling thread until the committer has a result for this change.
ChangeResult BackendHandlers::Commit(StorageChange change) {
    return _committer.Submit(std::move(change)).get();
}

// Returns without waiting for the result. The answer may be sent after the handler has returned,
// so the callback must own whatever it needs.
void BackendHandlers::CommitBrickChange(StorageChange change, Answered answered) {
    _committer.Submit(std::move(change), [answered = std::move(answered)](ChangeResult result) {
        answered(BrickChangeAnswer(result));
    });
}

HttpAnswer BackendHandlers::VersionSupported(const FormFields& form) {
    FieldReader fields(form);
    const std::string version = fields.Text("version", MaxVersionBytes);
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    // An empty optional means that the text is not a version at all, which is different from a
    // version that is not supported.
    const std::optional<bool> supported = _versions.Supports(version);
    if (!supported) {
        return HttpAnswer::Text(400, "Error: version must be MAJOR.MINOR.PATCH");
    }
    return HttpAnswer::Json(*supported ? "{\"supported\":true}" : "{\"supported\":false}");
}

HttpAnswer BackendHandlers::CreateRoom(const FormFields& form) {
    FieldReader fields(form);
    RoomRecord room;
    room.name = fields.Text("name", MaxRoomNameBytes);
    room.ownerUserId = fields.UserId();
    room.minorVersion = fields.Shaped("minorversion", IsMinorVersion, "MAJOR.MINOR");
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    // Codes are drawn at random so that nobody can walk through the rooms by counting; six
    // digits while they are easy to find, eight once the six-digit space is crowded. The
    // insert itself decides a race between two creators of one code.
    for (int round = 0; round < 4; ++round) {
        // Drops the code that was taken in the round before; the inner loop draws only while the
        // code is empty.
        room.code.clear();
        // At most 48 draws: attempts 0 to 23 use six digits and 24 to 47 use eight. The lookup
        // only filters out codes already in use.
        for (int attempt = 0; attempt < 2 * CodeAttemptsPerLength && room.code.empty(); ++attempt) {
            std::string candidate = RandomCode(attempt < CodeAttemptsPerLength ? 6 : 8);
            if (!_storage.FindRoom(candidate)) {
                room.code = std::move(candidate);
            }
        }
        // Every draw hit an existing room, so further rounds are not tried and the client is asked
        // to try again.
        if (room.code.empty()) {
            break;
        }
        // The room is copied into the change, so a further round still has its name and owner.
        const ChangeResult result = Commit(CreateRoomChange{room, _clock()});
        if (result.outcome == ChangeOutcome::Done) {
            std::string json = "{\"name\":";
            AppendJsonString(json, room.name);
            json += ",\"code\":";
            AppendJsonString(json, room.code);
            json += ",\"error\":\"\"}";
            return HttpAnswer::Json(std::move(json));
        }
        // Only a code taken since the lookup is worth another round; other failures end the
        // request.
        if (result.outcome != ChangeOutcome::CodeTaken) {
            return StorageTrouble();
        }
    }
    return HttpAnswer::Text(503, "Error: no free room code found, try again");
}

HttpAnswer BackendHandlers::RoomInfo(const FormFields& form) {
    FieldReader fields(form);
    const RoomServiceName name = fields.Room();
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    const std::optional<RoomRecord> room = _storage.FindRoom(name.code);
    // A room of another minor version gets the same answer as a room that does not exist.
    if (!room || room->minorVersion != name.minorVersion) {
        return HttpAnswer::Json("{}");  // no "name": the client reads this as no such room
    }
    std::string json = "{\"name\":";
    AppendJsonString(json, room->name);
    // The count is sent as a JSON string, and so is the locked flag below.
    json += ",\"brickCount\":\"" + std::to_string(_storage.CountBricks(room->code)) + "\"";
    json += ",\"ownerIdPrefix\":";
    // The first eight characters are enough to recognise the owner without giving away the id.
    // User ids have at least eight, so the prefix has its full length.
    AppendJsonString(json, std::string_view(room->ownerUserId).substr(0, 8));
    json += room->locked ? ",\"locked\":\"true\"}" : ",\"locked\":\"false\"}";
    return HttpAnswer::Json(std::move(json));
}

HttpAnswer BackendHandlers::FetchBricks(const FormFields& query) {
    FieldReader fields(query);
    const RoomServiceName name = fields.Room();
    // The user id is optional here, but one that is given must be well formed. The call is made
    // for its check; the value is looked up again below.
    if (query.Find("userid") != nullptr) {
        fields.UserId();
    }
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    const std::optional<RoomRecord> room = _storage.FindRoom(name.code);
    if (!room || room->minorVersion != name.minorVersion) return NoSuchRoom();
    // The revision is read before the bricks, so an answer is never labelled newer than
    // what it holds; at worst a change that lands in between causes one rebuild too many.
    std::shared_ptr<const RoomAnswer> answer = _roomAnswers.Find(room->code, room->revision);
    // Without an answer at this revision a new one is built. The storage passes the brick records
    // one at a time to the add callback, so this handler gathers no list of them.
    if (!answer) {
        answer = _roomAnswers.Build(room->code, room->revision,
                                    std::string_view(room->ownerUserId).substr(0, 8),
                                    [&](const std::function<void(std::string_view)>& add) {
                                        _storage.ForEachBrickRecord(room->code, add);
                                    });
    }
    // The owner's answer alone also carries the ticket that proves ownership to the room
    // service; other clients get the shared answer, which never holds one.
    const std::string* user = query.Find("userid");
    // Without a configured secret no tickets are issued, and the owner gets the shared answer like
    // everyone else.
    if (!_settings.roomTicketSecret.empty() && user && *user == room->ownerUserId) {
        const auto expiresAt =
            static_cast<std::int64_t>(_clock()) + RoomOwnerTicket::LifetimeSeconds;
        const std::string roomName = MakeRoomServiceName(name.minorVersion, name.code);
        // Works on a copy, since the shared answer goes to other clients and must not receive the
        // ticket.
        std::string json = answer->Json();
        // Inserts ahead of the last character, so {"a":1} becomes
        // {"a":1,"roomServiceTicket":"..."}. This needs an answer that ends in its closing brace,
        // with no white space after it, and has at least one member before the comma.
        json.insert(json.size() - 1,
                    ",\"roomServiceTicket\":\"" +
                        RoomOwnerTicket::Issue(_settings.roomTicketSecret, roomName, expiresAt) +
                        "\"");
        return HttpAnswer::Json(std::move(json));
    }
    HttpAnswer reply = HttpAnswer::Json({});
    // The answer is handed over by pointer, so clients that ask for the same revision share one
    // text instead of a copy each.
    reply.shared = std::move(answer);
    return reply;
}

// Every path calls answered once: directly for a refusal, or through CommitBrickChange. Whether
// the user may change the room is decided by the commit, not here.
void BackendHandlers::SubmitBrick(const FormFields& form, Answered answered) {
    FieldReader fields(form);
    SubmitBrickChange change;
    BrickValues& b = change.brick;
    b.posX = fields.Float("posx");
    b.posY = fields.Float("posy");
    b.posZ = fields.Float("posz");
    b.rotX = fields.Float("rotx");
    b.rotY = fields.Float("roty");
    b.rotZ = fields.Float("rotz");
    b.rotW = fields.Float("rotw");
    b.type = fields.Text("type", 64);
    b.matId = fields.Int("matId");
    b.color = fields.Int("color");
    const RoomServiceName room = fields.Room();
    b.uuid = fields.Uuid("brickid");
    change.userId = fields.UserId();
    b.headClientId = fields.Int("headClientId");
    change.timestamp = fields.Double("timestamp");
    // Looked up only when all fields are good, because a type that failed its check was returned
    // as an empty text.
    if (fields.Ok() && FindCatalogueEntry(b.type) == nullptr) {
        fields.Fail("type is not a brick type of the catalogue");
    }
    if (!fields.Ok()) {
        return answered(fields.Refusal());
    }
    // Comes after the field checks, so a malformed request does not cost a storage read.
    if (!RoomExists(room)) return answered(NoSuchRoom());
    // The change carries the code alone; RoomExists has just compared the minor version.
    change.roomCode = room.code;
    CommitBrickChange(std::move(change), std::move(answered));
}

// Tells whether RoomExists could answer without reading the storage. The minor version does not
// matter for that: a remembered code is settled from memory whether the version matches or not.
bool BackendHandlers::RoomAlreadyFound(const FormFields& form) {
    const std::string* value = form.Find("room");
    const auto name = value ? ParseRoomServiceName(*value) : std::nullopt;
    if (!name) {
        return true;  // refused without a read
    }
    std::lock_guard lock(_knownRoomsMutex);
    return _knownRooms.contains(name->code);
}

bool BackendHandlers::RoomExists(const RoomServiceName& name) {
    // A room of another minor version is another room: clients of different releases never meet.
    {
        // The lock covers only the lookup and is released before the storage is read, so a slow
        // read does not hold up other requests. Two threads may then read the same room; the later
        // emplace changes nothing.
        std::lock_guard lock(_knownRoomsMutex);
        if (auto known = _knownRooms.find(name.code); known != _knownRooms.end()) {
            return known->second == name.minorVersion;
        }
    }
    const std::optional<RoomRecord> stored = _storage.FindRoom(name.code);
    if (!stored) {
        return false;  // not remembered: the room may be created later
    }
    std::lock_guard lock(_knownRoomsMutex);
    if (_knownRooms.size() >= 100000) {
        _knownRooms.clear();  // a bound on memory; the rooms in use are found again
    }
    // Stores the room's real version, not the one asked for, so a request with the wrong version
    // does not spoil the entry for the right one.
    _knownRooms.emplace(name.code, stored->minorVersion);
    return stored->minorVersion == name.minorVersion;
}

void BackendHandlers::RemoveBrick(const FormFields& form, Answered answered) {
    FieldReader fields(form);
    RemoveBrickChange change;
    // Whether the brick exists is not checked here; the handler sees only the outcome of the
    // commit.
    change.uuid = fields.Uuid("brickid");
    const RoomServiceName room = fields.Room();
    change.userId = fields.UserId();
    change.timestamp = fields.Double("timestamp");
    if (!fields.Ok()) {
        return answered(fields.Refusal());
    }
    if (!RoomExists(room)) return answered(NoSuchRoom());
    change.roomCode = room.code;
    CommitBrickChange(std::move(change), std::move(answered));
}

HttpAnswer BackendHandlers::SetLocked(const FormFields& form) {
    FieldReader fields(form);
    SetLockedChange change;
    const RoomServiceName room = fields.Room();
    change.userId = fields.UserId();
    change.locked = fields.Bool("locked");
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    if (!RoomExists(room)) return NoSuchRoom();
    change.roomCode = room.code;
    // The room is known to exist, but ownership is judged by the commit, which answers
    // NotPermitted for anyone else.
    const ChangeResult result = Commit(std::move(change));
    switch (result.outcome) {
        case ChangeOutcome::Done:
            return HttpAnswer::Text(200, Done);
        case ChangeOutcome::NotPermitted:
            return HttpAnswer::Text(403, OwnerOnlyRefusal);
        case ChangeOutcome::NoSuchRoom:
            return NoSuchRoom();
        default:
            return StorageTrouble();
    }
}

HttpAnswer BackendHandlers::SetNickname(const FormFields& form) {
    FieldReader fields(form);
    SetNicknameChange change;
    change.userId = fields.UserId();
    change.nickname = fields.Text("nickname", MaxNicknameBytes);
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    // The time comes from this service's clock, not from the request.
    change.at = _clock();
    if (Commit(std::move(change)).outcome != ChangeOutcome::Done) {
        return StorageTrouble();
    }
    return HttpAnswer::Text(200, Done);
}

HttpAnswer BackendHandlers::ReportException(const FormFields& form) {
    FieldReader fields(form);
    ReportExceptionChange change;
    ExceptionRecord& r = change.report;
    // Taken as plain text, not parsed as a room name, so a report is accepted whatever its room
    // field says, as long as the field is present, short enough and passes the text check.
    r.room = fields.Text("room", MaxReportRoomBytes);
    r.userId = fields.UserId();
    r.version = fields.Text("version", MaxVersionBytes);
    // The condition and the stack trace may span several lines; the other fields may not.
    r.condition = fields.Text("condition", MaxConditionBytes, true);
    r.stackTrace = fields.Text("stacktrace", MaxStackTraceBytes, true);
    r.type = fields.Text("type", MaxLogTypeBytes);
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    r.at = _clock();
    // The budget travels with the change, so it is available where the report is stored.
    change.budgetBytes = _settings.reportBudgetBytes;
    if (Commit(std::move(change)).outcome != ChangeOutcome::Done) {
        return StorageTrouble();
    }
    return HttpAnswer::Text(200, Done);
}

HttpAnswer BackendHandlers::BeginExport(const FormFields& form) {
    FieldReader fields(form);
    BeginExportChange change;
    change.roomCode = fields.Code("room");
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    change.at = _clock();
    change.cooldownSeconds = _settings.exportCooldownSeconds;
    // Copied first, because the change is moved away before the code is needed for the worker.
    const std::string code = change.roomCode;
    const ChangeResult result = Commit(std::move(change));
    switch (result.outcome) {
        case ChangeOutcome::Done:
            // Queued only after the commit has succeeded, since the worker needs the id which that
            // commit returns.
            _exports.Enqueue(result.exportId, code);
            return HttpAnswer::Text(200, "Success");
        case ChangeOutcome::RateLimited:
            // Refusals about the room's state are sent with status 200, so the client has to look
            // at the "Error:" text.
            return HttpAnswer::Text(200, "Error: Room was exported less than 5 minutes ago");
        case ChangeOutcome::EmptyRoom:
            return HttpAnswer::Text(200, "Error: Room has no bricks");
        case ChangeOutcome::NoSuchRoom:
            return NoSuchRoom();
        default:
            return StorageTrouble();
    }
}

HttpAnswer BackendHandlers::Ping(const FormFields& query) {
    FieldReader fields(query);
    RecordPingChange change;
    PresenceRecord& p = change.presence;
    p.userId = fields.UserId("user_id");
    p.roomCode = fields.Code("room_code");
    const std::string token = fields.Text("token", 40);
    p.minorVersion = fields.Shaped("minor_version", IsMinorVersion, "MAJOR.MINOR");
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    // The expected token is computed from the user id and the room code, so a token made for one
    // pair does not fit another.
    const std::string expected =
        PingToken(_settings.pingTokenPrefix, p.userId, _settings.pingTokenSeparator, p.roomCode);
    if (!TokensEqual(token, expected)) {
        return HttpAnswer::Text(403, "Error: invalid token");
    }
    // Both times are set to now, because this handler does not look up whether the user was seen
    // before.
    p.lastSeen = p.firstSeen = _clock();
    if (Commit(std::move(change)).outcome != ChangeOutcome::Done) {
        return StorageTrouble();
    }
    return HttpAnswer::Text(204, "");
}

HttpAnswer BackendHandlers::ExportPage(const std::string& roomCode) {
    if (!IsRoomCode(roomCode)) {
        return HttpAnswer::Html(404, HtmlPage("Not found", "<p>There is no such room.</p>"));
    }
    const std::string title = "Export of room " + HtmlEscape(roomCode);
    const std::optional<ExportRecord> record = _storage.LatestExport(roomCode);
    if (!record) {
        return HttpAnswer::Html(
            404, HtmlPage(title, "<h1>" + title +
                                     "</h1><p>There is no export of this room. Start one "
                                     "from the room menu in the game.</p>"));
    }
    // A job still "running" long after its start died with the instance that ran it.
    const bool abandoned = record->state == ExportRecord::State::Running &&
                           _clock() - record->requestedAt > AbandonedExportSeconds;
    // The limit is 900 seconds from the request. A job asked for 900 seconds ago still shows this
    // page, which reloads every ten seconds; after 901 seconds it counts as abandoned and the
    // reloading stops.
    if (record->state == ExportRecord::State::Running && !abandoned) {
        return HttpAnswer::Html(
            200, HtmlPage(title, "<meta http-equiv=\"refresh\" content=\"10\"><h1>" + title +
                                     "</h1><p>The export is still running. This page "
                                     "reloads itself until the files are ready.</p>"));
    }
    // Asked for ahead of the state checks because the last of them tests the directory. Depending
    // on the store, this call may first copy the job's files to this instance.
    const std::filesystem::path directory = _exports.Files().LocalDirectory(roomCode, record->id);
    // A finished job whose directory is not there is shown like a failed one, so the player is
    // told to start again instead of getting an empty list.
    if (abandoned || record->state == ExportRecord::State::Failed ||
        !std::filesystem::exists(directory)) {
        return HttpAnswer::Html(
            200, HtmlPage(title, "<h1>" + title +
                                     "</h1><p>The export could not be completed. Please "
                                     "start a new export from the game.</p>"));
    }
    return HttpAnswer::Html(
        200, HtmlPage(title, "<h1>" + title + "</h1><p>Your files are ready:</p>" +
                                 ExportDownloadList(directory, roomCode, _publicUrl)));
}

HttpAnswer BackendHandlers::ExportFile(const std::string& roomCode, const std::string& fileName) {
    if (!IsRoomCode(roomCode)) {
        return HttpAnswer::Text(404, "Error: no such file");
    }
    // Only the fixed names of an export are served; the path is never built from the
    // request beyond a checked room code and one of these names.
    const std::vector<std::string> names = ExportFileNames(roomCode);
    const auto known = std::find(names.begin(), names.end(), fileName);
    const std::optional<ExportRecord> record = _storage.LatestExport(roomCode);
    // Only the latest export counts. While a new one is running or after it has failed, the files
    // of an older one are not served here.
    if (known == names.end() || !record || record->state != ExportRecord::State::Finished) {
        return HttpAnswer::Text(404, "Error: no such file");
    }
    std::optional<StoredExportFile> file = _exports.Files().Read(roomCode, record->id, *known);
    // The record can say finished while the store has no such file.
    if (!file) {
        return HttpAnswer::Text(404, "Error: no such file");
    }
    HttpAnswer answer;
    // Passes on both the path and the bytes as the store filled them in, so this handler need not
    // know which of the two the store uses.
    answer.file = std::move(file->path);
    answer.body = std::move(file->bytes);
    answer.downloadName = *known;
    // The remaining names end in .obj, .mtl and .ldr, which are all plain text.
    answer.contentType = known->ends_with(".gltf")  ? "model/gltf+json"
                         : known->ends_with(".stl") ? "model/stl"
                                                    : "text/plain; charset=utf-8";
    return answer;
}

HttpAnswer BackendHandlers::RoomHistory(const std::string& roomCode, const FormFields& query) {
    if (!IsRoomCode(roomCode)) {
        return NoSuchRoom();
    }
    FieldReader fields(query);
    std::int32_t page = 1;
    std::int32_t size = DefaultHistoryPageSize;
    if (query.Find("page") != nullptr) {
        page = fields.Int("page");
        // Tested only after a successful read, since a malformed number comes back as 0 and
        // already has its own message.
        if (fields.Ok() && page < 1) {
            fields.Fail("page must be 1 or more");
        }
    }
    if (query.Find("size") != nullptr) {
        size = fields.Int("size");
        if (fields.Ok() && (size < 1 || size > MaxHistoryPageSize)) {
            fields.Fail("size must be from 1 to " + std::to_string(MaxHistoryPageSize));
        }
    }
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    if (!_storage.FindRoom(roomCode)) {
        return NoSuchRoom();
    }
    const std::int64_t total = _storage.CountHistory(roomCode);
    // Pages count from 1, so page 3 of size 100 skips 200 entries. The product is computed in 64
    // bits: the largest page number times 500 would overflow 32 bits.
    const std::vector<HistoryEntry> entries =
        _storage.RoomHistory(roomCode, std::int64_t{page - 1} * size, size);
    std::string json = "{\"room\":";
    AppendJsonString(json, roomCode);
    json += ",\"page\":" + std::to_string(page) + ",\"size\":" + std::to_string(size) +
            ",\"total\":" + std::to_string(total) + ",\"entries\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        // Every entry but the first brings its own comma, which keeps the list valid with none,
        // one or many entries.
        json += i == 0 ? "{\"time\":" : ",{\"time\":";
        AppendJsonNumber(json, entry.time);
        // The short id only, as the room info shows its owner: the whole user id is what
        // proves who a player is to this service.
        json += ",\"user\":";
        AppendJsonString(json, std::string_view(entry.userId).substr(0, 8));
        json += ",\"kind\":\"";
        json += HistoryKindName(entry.kind);
        json += "\",\"uuid\":";
        AppendJsonString(json, entry.uuid);
        json += ",\"type\":";
        AppendJsonString(json, entry.type);
        json += "}";
    }
    json += "]}";
    return HttpAnswer::Json(std::move(json));
}

HttpAnswer BackendHandlers::RestoreRoom(const std::string& roomCode, const FormFields& form) {
    if (!IsRoomCode(roomCode)) {
        return NoSuchRoom();
    }
    FieldReader fields(form);
    RestoreRoomChange change;
    change.roomCode = roomCode;
    change.userId = fields.UserId();
    change.at = fields.Double("time");
    if (!fields.Ok()) {
        return fields.Refusal();
    }
    // The clock is read once, so the check below and the stored change use the same moment. A time
    // exactly equal to now is accepted.
    change.now = _clock();
    if (change.at > change.now) {
        return HttpAnswer::Text(400,
                                "Error: time is after now: a room can only be restored to "
                                "a moment that has passed");
    }
    const ChangeResult result = Commit(std::move(change));
    switch (result.outcome) {
        case ChangeOutcome::Done: {
            std::string json = "{\"result\":\"done\",\"time\":";
            // Reports the time given by the commit's result, not the one in the request, along
            // with how many bricks were placed and removed.
            AppendJsonNumber(json, result.restoredAt);
            json += ",\"placed\":" + std::to_string(result.restoredPlaced) +
                    ",\"removed\":" + std::to_string(result.restoredRemoved) + "}";
            return HttpAnswer::Json(std::move(json));
        }
        case ChangeOutcome::NotPermitted:
            return HttpAnswer::Text(403, RestoreOwnerOnlyRefusal);
        case ChangeOutcome::NoSuchRoom:
            return NoSuchRoom();
        default:
            return StorageTrouble();
    }
}

}  // namespace tessellon
