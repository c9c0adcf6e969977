/*
 * Turns console commands about avatars, hand gestures and voice into calls on the user settings,
 * the controller input, the room's avatars and the audio devices. A handler reads its arguments
 * from c.rest, finds the scene parts it needs, acts, and replies at once with a small struct
 * turned into JSON, or with a ConsoleError. Commands that take key=value pairs check the whole
 * line before they change anything, so a refused line leaves no half-made change. What listen has
 * to remember from start to stop sits in a Listening object that AddAvatarConsoleCommands creates.
 */
#include "app/avatar_console_commands.h"

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_command.h"
#include "avatars/avatar_nickname_model.h"
#include "avatars/avatar_nickname_sync.h"
#include "avatars/change_hand_gesture.h"
#include "avatars/sync_voice_with_settings.h"
#include "platform/audio/audio_clock.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/pcm_sink_audio_backend.h"
#include "platform/audio/pcm_source_capture.h"
#include "platform/audio/wav_file.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

// ---- answers ----------------------------------------------------------------------------------

struct LookEvent {
    // LookOf fills every field but event, so the defaults below do not show up in a reply.
    std::string event = "look";
    std::string nickname;
    int primaryColor = 0;
    int secondaryColor = 0;
    int eyes = 1;
    int mouth = 1;
    int hat = 1;
    int hatColor = 1;
    // The visitor gets a JSON name and a reference for each member. A new member has to be listed
    // here as well, or it stays out of the reply.
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("nickname", nickname);
        v("primaryColor", primaryColor);
        v("secondaryColor", secondaryColor);
        v("eyes", eyes);
        v("mouth", mouth);
        v("hat", hat);
        v("hatColor", hatColor);
    }
};

// The zeros are also the answer for a hand without a gesture model, because GestureOf then returns
// the struct untouched.
struct GestureLine {
    int pose = 0;
    float flex = 0, point = 0, thumbsUp = 0, pinch = 0;
    template <class V>
    void Fields(V& v) {
        v("pose", pose);
        v("flex", flex);
        v("point", point);
        v("thumbsUp", thumbsUp);
        v("pinch", pinch);
    }
};

// LineOf fills this from several components of one avatar, and the defaults stand in for a
// component that is absent. An avatar without AvatarNicknameSync still gets its line, with colours
// 0 and eyes, mouth and hat at 1.
struct AvatarLine {
    int clientId = -1;
    bool local = false;
    std::string nickname;
    std::string shortId;
    int primaryColor = 0;
    int secondaryColor = 0;
    int eyes = 1;
    int mouth = 1;
    int hat = 1;
    int hatColor = 1;
    std::string eyesPicture;
    std::string mouthPicture;
    std::string hatShown;  // the hat's name, empty for none
    std::string label;     // what the name label shows
    GestureLine left;
    GestureLine right;
    float volume = 0;
    int indicator = -1;          // the speaking indicator's picture, -1 hidden
    bool muted = false;          // this client's voice mute of the avatar: not sent, or not heard
    bool mutedByPlayer = false;  // the player list's mute button
    std::uint64_t voicePackets = 0;  // sent (own avatar) or played (the others)
    template <class V>
    void Fields(V& v) {
        v("clientId", clientId);
        v("local", local);
        v("nickname", nickname);
        v("shortId", shortId);
        v("primaryColor", primaryColor);
        v("secondaryColor", secondaryColor);
        v("eyes", eyes);
        v("mouth", mouth);
        v("hat", hat);
        v("hatColor", hatColor);
        v("eyesPicture", eyesPicture);
        v("mouthPicture", mouthPicture);
        v("hatShown", hatShown);
        v("label", label);
        v("left", left);
        v("right", right);
        v("volume", volume);
        v("indicator", indicator);
        v("muted", muted);
        v("mutedByPlayer", mutedByPlayer);
        v("voicePackets", voicePackets);
    }
};

struct AvatarsEvent {
    std::string event = "avatars";
    std::vector<AvatarLine> avatars;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("avatars", avatars);
    }
};

// HandCommand uses this both as the reply and as a working copy: the wanted controller state is
// put together here before it is written to the input.
struct HandEvent {
    std::string event = "gesture";
    std::string hand;
    float grip = 0;
    bool indexTouch = false;
    bool thumbTouch = false;
    bool stick = false;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("hand", hand);
        v("grip", grip);
        v("indexTouch", indexTouch);
        v("thumbTouch", thumbTouch);
        v("stick", stick);
    }
};

// Both voice and talk answer with this, so a script reads the same shape whichever of them it
// sent.
struct VoiceEvent {
    std::string event = "voice";
    bool mic = true;
    bool others = true;
    bool pushToTalk = false;
    bool talking = false;  // T held
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("mic", mic);
        v("others", others);
        v("pushToTalk", pushToTalk);
        v("talking", talking);
    }
};

struct MuteEvent {
    std::string event = "mute";
    int clientId = -1;
    bool muted = false;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("clientId", clientId);
        v("muted", muted);
    }
};

// Shared by mic and listen, which set event to mic, mic-off, listening or listened. The numbers
// stay 0 in the mic-off and listening replies, where there are no samples to report.
struct DeviceEvent {
    std::string event;
    std::string file;
    double seconds = 0;
    std::int64_t samples = 0;
    // The machine's monotonic clock when the first sample is heard or played.
    double startedAt = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("file", file);
        v("seconds", seconds);
        v("samples", samples);
        v("startedAt", startedAt);
    }
};

// ---- helpers ----------------------------------------------------------------------------------

// "key=value key=value" into a map; nullopt (with the reason) for anything else.
std::optional<std::map<std::string, std::string>> Pairs(const std::string& rest,
                                                        std::string& error) {
    // Words are split at white space, so a value cannot hold a blank. An empty rest gives an empty
    // map and no error, which lets look and voice without arguments simply report the current
    // state.
    std::map<std::string, std::string> pairs;
    std::istringstream words(rest);
    std::string word;
    while (words >> word) {
        // The first equals sign divides key from value, so a=b=c gives key a and value b=c. Words
        // such as =5 or eyes= are refused, as their key or value would be empty.
        const auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
            error = "expected key=value, not \"" + word.substr(0, 40) + "\"";
            return std::nullopt;
        }
        // A repeated key overwrites the earlier one: eyes=2 eyes=5 leaves eyes at 5. The map is
        // sorted, so callers see the keys in sorted order and not as typed.
        pairs[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return pairs;
}

std::optional<int> Integer(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end has to be compared too:
    // 12x parses as 12, stops at the x and is refused. An empty text, a leading plus sign and a
    // number too big for an int also give nullopt.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<float> Fraction(const std::string& text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range is tested as "not inside" because NaN fails both comparisons and so is refused
    // with the rest. The limits 0 and 1 themselves pass.
    if (ec != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1))
        return std::nullopt;
    return value;
}

// A word that is neither on nor off gives nullopt, so callers must test the optional itself before
// its value; otherwise a typing error would look like off. The match is exact, including case.
std::optional<bool> Switch(const std::string& text, const char* on, const char* off) {
    if (text == on) return true;
    if (text == off) return false;
    return std::nullopt;
}

// Null means that no object has the tag or that the object lacks the component. The commands treat
// both as a scene that is not ready.
UserSettings* Settings(Scene& scene) {
    GameObject* object = scene.FindWithTag("UserSettings");
    return object ? object->GetComponent<UserSettings>() : nullptr;
}

// Callers differ on null: Avatars lists nobody and succeeds, while Mute reports that there is no
// such player.
RoomConnection* Room(Scene& scene) {
    GameObject* object = scene.FindWithTag("RoomService");
    return object ? object->GetComponent<RoomConnection>() : nullptr;
}

// Reads the settings back instead of repeating the typed words, so the reply shows what the
// setters left there.
LookEvent LookOf(const UserSettings& s) {
    LookEvent look;
    look.nickname = s.Nickname();
    look.primaryColor = s.PrimaryAvatarColor();
    look.secondaryColor = s.SecondaryAvatarColor();
    look.eyes = s.AvatarEyes();
    look.mouth = s.AvatarMouth();
    look.hat = s.AvatarHat();
    look.hatColor = s.AvatarHatColor();
    return look;
}

GestureLine GestureOf(const Transform* hand) {
    GestureLine line;
    // Null is passed along from the hand to its gesture component to the model, so the one test
    // below covers all three gaps.
    const auto* gesture = hand ? hand->gameObject().GetComponent<ChangeHandGesture>() : nullptr;
    const RoomModel* model = gesture ? gesture->model() : nullptr;
    if (model == nullptr) return line;
    line.pose = model->GetInt(HandGestureModel::handPoseId);
    line.flex = model->GetFloat(HandGestureModel::flex);
    line.point = model->GetFloat(HandGestureModel::point);
    line.thumbsUp = model->GetFloat(HandGestureModel::thumbsUp);
    line.pinch = model->GetFloat(HandGestureModel::pinch);
    return line;
}

AvatarLine LineOf(Avatar& avatar) {
    AvatarLine line;
    line.clientId = avatar.ownerId();
    line.local = avatar.isLocal();
    if (const auto* look = avatar.GetComponent<AvatarNicknameSync>()) {
        line.nickname = look->Nickname();
        line.shortId = look->ShortId();
        line.primaryColor = look->PrimaryAvatarColor();
        line.secondaryColor = look->SecondaryAvatarColor();
        line.eyes = look->AvatarEyes();
        line.mouth = look->AvatarMouth();
        line.hat = look->AvatarHat();
        line.hatColor = look->AvatarHatColor();
        if (look->eyesImage) line.eyesPicture = look->eyesImage->sprite;
        if (look->mouthImage) line.mouthPicture = look->mouthImage->sprite;
        // Each active hat overwrites the name: with several active the last in the list wins, and
        // with none active hatShown stays empty.
        for (const auto& hat : look->hats) {
            if (hat && hat->activeSelf()) line.hatShown = hat->name();
        }
        if (look->nameText) line.label = look->nameText->text();
        line.indicator = look->volumeIndicator();
    }
    line.left = GestureOf(avatar.leftHand.Get());
    line.right = GestureOf(avatar.rightHand.Get());
    if (const auto* voice = avatar.gameObject().GetComponentInChildren<AvatarVoice>(true)) {
        line.volume = voice->voiceVolume();
        line.muted = voice->mute;
        // If a voice has both kinds of statistics, the receiver's decoded count on the next line
        // replaces the sent count.
        if (const auto* sent = voice->senderStats()) line.voicePackets = sent->packets;
        if (const auto* played = voice->receiverStats()) line.voicePackets = played->decoded;
    }
    if (const auto* rules = avatar.GetComponent<SyncVoiceWithSettings>()) {
        line.mutedByPlayer = rules->Muted();
    }
    return line;
}

// ---- commands ---------------------------------------------------------------------------------

ConsoleReply Nickname(ConsoleCommandContext& c) {
    UserSettings* settings = Settings(c.scene);
    if (!settings) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("nickname needs a name"));
    // The whole rest of the line is the name, so blanks inside it are kept and it needs no quotes.
    settings->SetNickname(c.rest);
    return ConsoleReply::Now(ToJson(LookOf(*settings)));
}

ConsoleReply Look(ConsoleCommandContext& c) {
    UserSettings* settings = Settings(c.scene);
    if (!settings) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    std::string error;
    const auto pairs = Pairs(c.rest, error);
    if (!pairs) return ConsoleReply::Now(ConsoleError(error));
    using Setter = void (UserSettings::*)(int);
    // Pointers to member functions let one loop serve all six keys. The table is static, so it is
    // built on the first call and reused by later ones.
    static const std::map<std::string, Setter> Setters = {
        {"primary", &UserSettings::SetPrimaryAvatarColor},
        {"secondary", &UserSettings::SetSecondaryAvatarColor},
        {"eyes", &UserSettings::SetAvatarEyes},
        {"mouth", &UserSettings::SetAvatarMouth},
        {"hat", &UserSettings::SetAvatarHat},
        {"hatColor", &UserSettings::SetAvatarHatColor}};
    // Everything is checked before anything changes.
    std::vector<std::pair<Setter, int>> changes;
    for (const auto& [key, text] : *pairs) {
        const auto setter = Setters.find(key);
        if (setter == Setters.end()) {
            return ConsoleReply::Now(ConsoleError(
                "look takes primary, secondary, eyes, mouth, hat and hatColor, not \"" + key +
                "\""));
        }
        // The number has to fit a signed int, so a colour int is written signed here: -65536 is
        // accepted, while its unsigned form 4294901760 gets the error.
        const auto value = Integer(text);
        if (!value) return ConsoleReply::Now(ConsoleError(key + " needs a whole number"));
        changes.emplace_back(setter->second, *value);
    }
    // Each key and value has passed by now. A line such as eyes=2 hat=x has already returned
    // above, without touching the eyes.
    for (const auto& [setter, value] : changes) (settings->*setter)(value);
    return ConsoleReply::Now(ToJson(LookOf(*settings)));
}

ConsoleReply Avatars(ConsoleCommandContext& c) {
    AvatarsEvent answer;
    // Without a room connection the list stays empty and the reply is still a normal one, so a
    // script outside a room has no error to handle.
    if (RoomConnection* room = Room(c.scene)) {
        for (const auto& [id, avatar] : room->avatarRegistry().avatars()) {
            // Null entries are passed over, so the list can be shorter than the registry.
            if (avatar) answer.avatars.push_back(LineOf(*avatar));
        }
    }
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply HandCommand(ConsoleCommandContext& c) {
    Input* input = c.scene.GetSystem<Input>();
    if (!input) return ConsoleReply::Now(ConsoleError("the game scene has no input"));
    std::istringstream words(c.rest);
    std::string which;
    // The hand is a bare word, so it has to be read off before the rest goes to Pairs, which
    // refuses words without an equals sign.
    words >> which;
    if (which != "left" && which != "right") {
        return ConsoleReply::Now(ConsoleError("gesture needs left or right first"));
    }
    std::string rest;
    std::getline(words, rest);
    std::string error;
    const auto pairs = Pairs(rest, error);
    if (!pairs) return ConsoleReply::Now(ConsoleError(error));
    const Hand hand = which == "left" ? Hand::Left : Hand::Right;
    HandEvent answer;
    answer.hand = which;
    // Starting from the controller's present state lets an unnamed key keep its value: with the
    // left grip at 0.8, "left index=touch" writes 0.8 back and changes the index rest alone.
    const ControllerState& now = input->Controller(hand);
    answer.grip = now.grip;
    answer.indexTouch = now.buttons[std::size_t(ControllerButton::IndexNearTouch)];
    answer.thumbTouch = now.buttons[std::size_t(ControllerButton::ThumbNearTouch)];
    answer.stick = now.buttons[std::size_t(ControllerButton::ThumbstickClick)];
    // This loop writes into the answer and not into the input, so an error return from the middle
    // of it leaves the controller as it was.
    for (const auto& [key, text] : *pairs) {
        if (key == "grip") {
            const auto grip = Fraction(text);
            if (!grip) return ConsoleReply::Now(ConsoleError("grip needs a number from 0 to 1"));
            answer.grip = *grip;
        } else if (key == "index" || key == "thumb") {
            const auto touch = Switch(text, "touch", "free");
            if (!touch) return ConsoleReply::Now(ConsoleError(key + " is touch or free"));
            (key == "index" ? answer.indexTouch : answer.thumbTouch) = *touch;
        } else if (key == "stick") {
            const auto down = Switch(text, "down", "up");
            if (!down) return ConsoleReply::Now(ConsoleError("stick is down or up"));
            answer.stick = *down;
        } else {
            return ConsoleReply::Now(
                ConsoleError("gesture takes grip, index, thumb and stick, not \"" + key + "\""));
        }
    }
    // All four values are written, changed or not, once every pair has been accepted.
    input->SetGrip(hand, answer.grip);
    input->SetControllerButton(hand, ControllerButton::IndexNearTouch, answer.indexTouch);
    input->SetControllerButton(hand, ControllerButton::ThumbNearTouch, answer.thumbTouch);
    input->SetControllerButton(hand, ControllerButton::ThumbstickClick, answer.stick);
    return ConsoleReply::Now(ToJson(answer));
}

VoiceEvent VoiceOf(Scene& scene, const UserSettings& s) {
    VoiceEvent answer;
    answer.mic = s.MicrophoneEnabled();
    answer.others = s.OtherPlayersMicsEnabled();
    answer.pushToTalk = s.PushToTalkEnabled();
    const Input* input = scene.GetSystem<Input>();
    // A scene without an input system counts as not talking.
    answer.talking = input && input->GetKey(Key::T);
    return answer;
}

ConsoleReply Voice(ConsoleCommandContext& c) {
    UserSettings* settings = Settings(c.scene);
    if (!settings) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    std::string error;
    const auto pairs = Pairs(c.rest, error);
    if (!pairs) return ConsoleReply::Now(ConsoleError(error));
    using Setter = void (UserSettings::*)(bool);
    static const std::map<std::string, Setter> Setters = {
        {"mic", &UserSettings::SetMicrophoneEnabled},
        {"others", &UserSettings::SetOtherPlayersMicsEnabled},
        {"ptt", &UserSettings::SetPushToTalkEnabled}};
    // Collected here and applied after the loop, so mic=off ptt=maybe returns an error with the
    // microphone setting unchanged.
    std::vector<std::pair<Setter, bool>> changes;
    for (const auto& [key, text] : *pairs) {
        const auto setter = Setters.find(key);
        if (setter == Setters.end()) {
            return ConsoleReply::Now(
                ConsoleError("voice takes mic, others and ptt, not \"" + key + "\""));
        }
        const auto on = Switch(text, "on", "off");
        if (!on) return ConsoleReply::Now(ConsoleError(key + " is on or off"));
        changes.emplace_back(setter->second, *on);
    }
    for (const auto& [setter, on] : changes) (settings->*setter)(on);
    return ConsoleReply::Now(ToJson(VoiceOf(c.scene, *settings)));
}

ConsoleReply Talk(ConsoleCommandContext& c) {
    Input* input = c.scene.GetSystem<Input>();
    UserSettings* settings = Settings(c.scene);
    // Input is needed to press the key and the settings to fill the reply, so both are checked
    // before the key changes.
    if (!input || !settings) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    const auto down = Switch(c.rest, "down", "up");
    if (!down) return ConsoleReply::Now(ConsoleError("talk is down or up (the T key)"));
    input->SetKey(Key::T, *down);
    VoiceEvent answer = VoiceOf(c.scene, *settings);
    // The reply states the key as it was just set, and so does not depend on when GetKey takes up
    // the change.
    answer.talking = *down;
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply Mute(ConsoleCommandContext& c) {
    const auto id = Integer(c.rest);
    if (!id) return ConsoleReply::Now(ConsoleError("mute needs a player's client id"));
    RoomConnection* room = Room(c.scene);
    // Null is passed along from room to avatar to voice rules. No room, an unknown id and an
    // avatar without the rules component therefore all end in the same "no player" reply.
    Avatar* avatar = room ? room->avatarRegistry().GetAvatar(*id) : nullptr;
    auto* rules = avatar ? avatar->GetComponent<SyncVoiceWithSettings>() : nullptr;
    if (!rules) return ConsoleReply::Now(ConsoleError("no player " + c.rest + " in the room"));
    // rules can be non-null only by way of avatar, so avatar cannot be null here.
    if (avatar->isLocal()) return ConsoleReply::Now(ConsoleError("that is your own avatar"));
    // This flips the mute and takes no on or off: sending "mute 3" twice ends where it began. The
    // muted field of the reply tells which state came out.
    rules->ToggleMuted();
    MuteEvent answer;
    answer.clientId = *id;
    answer.muted = rules->Muted();
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply Mic(ConsoleCommandContext& c) {
    AudioSystem& audio = AudioSystem::Of(c.scene);
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("mic needs a WAV file, or off"));
    DeviceEvent answer;
    if (c.rest == "off") {
        audio.SetCaptureDevice(nullptr);
        answer.event = "mic-off";
        return ConsoleReply::Now(ToJson(answer));
    }
    // The file is read before the audio system is touched, so a failed read leaves the present
    // capture device in place.
    const WavReadResult read = ReadWavFile(c.rest);
    if (!read.clip) return ConsoleReply::Now(ConsoleError(read.error));
    // The device takes one channel at the capture frequency. The sample count and length in the
    // reply are those of the converted clip, not of the file.
    AudioClip mono = ToMono(*read.clip, CaptureDevice::Frequency);
    answer.event = "mic";
    answer.file = c.rest;
    // Count and length have to be taken here, before the samples are moved into the device below.
    answer.samples = static_cast<std::int64_t>(mono.samples.size());
    answer.seconds = mono.length();
    auto device =
        std::make_unique<PcmSourceCapture>(c.rest, std::move(mono.samples), SteadySeconds);
    // It hears from now on, as a microphone switched on would.
    device->Start();
    // Has to be read before the next line, which moves the device away and leaves this pointer
    // null.
    answer.startedAt = device->startTime();
    audio.SetCaptureDevice(std::move(device));
    return ConsoleReply::Now(ToJson(answer));
}

// The stop command names no file, so the path given at the start waits here until then.
struct Listening {
    std::string file;
};

ConsoleReply Listen(ConsoleCommandContext& c, Listening& listening) {
    // The cast gives null for any other backend. Recording is done by the sink, so starting and
    // stopping are both refused without it.
    auto* sink = dynamic_cast<PcmSinkAudioBackend*>(AudioSystem::Of(c.scene).backend());
    if (!sink) {
        return ConsoleReply::Now(
            ConsoleError("listening needs the headless sound output (not --audio openal)"));
    }
    DeviceEvent answer;
    if (c.rest == "stop") {
        // listening.file keeps its old path after a stop, so without this test a second stop would
        // go on to write to that path again.
        if (!sink->recording()) return ConsoleReply::Now(ConsoleError("nothing is listening"));
        // Recording ends before the file is written, so the sink has stopped even when the write
        // fails and the reply is an error.
        const auto recording = sink->StopRecording();
        std::string error;
        if (!WriteWavFile(listening.file, recording.samples, PcmSinkAudioBackend::Frequency,
                          &error)) {
            return ConsoleReply::Now(ConsoleError(error));
        }
        answer.event = "listened";
        answer.file = listening.file;
        answer.samples = static_cast<std::int64_t>(recording.samples.size());
        // The cast comes before the division to keep the fraction of a second: 3 samples at 2 per
        // second would make 1.5 and not 1.
        answer.seconds =
            static_cast<double>(recording.samples.size()) / PcmSinkAudioBackend::Frequency;
        answer.startedAt = recording.startTime;
        return ConsoleReply::Now(ToJson(answer));
    }
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("listen needs a WAV file, or stop"));
    // The path is stored without being tried, so one that cannot be written shows up as an error
    // at stop.
    listening.file = c.rest;
    sink->StartRecording();
    answer.event = "listening";
    answer.file = c.rest;
    return ConsoleReply::Now(ToJson(answer));
}

}  // namespace

void AddAvatarConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"nickname", "NAME", "sets the nickname shown above your avatar", Nickname});
    registry.Add({"look", "[primary=C] [secondary=C] [eyes=N] [mouth=N] [hat=N] [hatColor=C]",
                  "sets the avatar's look (colours as colour ints) and tells it", Look});
    registry.Add({"avatars", "",
                  "lists every avatar: look, hand gestures, speaking volume and mutes", Avatars});
    registry.Add(
        {"gesture", "left|right [grip=F] [index=touch|free] [thumb=touch|free] [stick=down|up]",
         "sets a controller's grip, finger and thumb rests and thumbstick click", HandCommand});
    registry.Add({"voice", "[mic=on|off] [others=on|off] [ptt=on|off]",
                  "sets the microphone, hearing others and push-to-talk", Voice});
    registry.Add({"talk", "down|up", "holds or lets go of the push-to-talk key (T)", Talk});
    registry.Add({"mute", "CLIENTID", "mutes or unmutes another player for you", Mute});
    registry.Add({"mic", "FILE.wav|off", "hears a WAV file as the microphone, from now on", Mic});
    // The lambda below shares ownership of this state, which therefore lives as long as the
    // registered command, although this function returns at once. Copies of the handler also go on
    // using the same Listening.
    auto listening = std::make_shared<Listening>();
    registry.Add({"listen", "FILE.wav|stop",
                  "records the sound output from now on; stop writes it to the file",
                  [listening](ConsoleCommandContext& c) { return Listen(c, *listening); }});
}

}  // namespace tessellon
