/*
 * Keeps the player's settings in a key-value store and announces changes through events.
 * InitializeSettings has to run before the getters are relied on, since numbers and switches that
 * are missing read as 0 or false and not as their defaults from the table. Setters store the
 * value, save, and then fire the setting's event if it has one, so a listener that reads the
 * setting back finds it already stored. SendInitialEvents fires the stored values without writing
 * them, and SendNicknameToServerOnLoad passes the stored name to the backend.
 */
#include "settings/user_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "backend/brick_server_interface.h"
#include "common/scene_singleton.h"
#include "platform/engine/log.h"
#include "platform/storage/key_value_store.h"

namespace tessellon {

namespace {

// The keys and their defaults, in the order missing keys are written.
struct Setting {
    // Has to match the key constant below letter for letter; otherwise the default lands under a
    // key that no getter reads.
    const char* key;
    // The type held here picks the store call that writes the default, so it has to be the type
    // the getter reads.
    std::variant<int, float, const char*> defaultValue;
};

// The form of each literal matters: 0.0f is written as a float and 0 as an int. A new setting
// needs a row here as well as its key constant, or it reads as 0 or false until it is first set.
const Setting Settings[] = {
    {"teleport_triggers", 1},
    {"microphone_enabled", 1},
    {"other_player_mics_enabled", 1},
    {"super_ultra_performance_mode", 0},
    {"play_music", 1},
    {"smooth_rotation", 0},
    {"music_volume", 0.05f},
    {"movement_speed", 0.5f},
    {"rotation_speed", 0.5f},
    {"nickname", ""},
    {"brick_click_sounds", 1},
    {"tutorial_played", 0},
    {"recent_rooms", ""},
    {"vignette_strength", 0.0f},
    {"render_distance", 10},
    {"player_scale", 5},
    {"push_to_talk", 0},
    {"primary_avatar_color", -14902533},  // opaque (28, 154, 251)
    {"seconary_avatar_color", -7936},     // opaque (255, 225, 0); the key is spelt so on devices
    {"avatar_mouth", 1},
    {"avatar_eyes", 1},
    {"avatar_hat", 1},
    {"avatar_hat_color", 1},
    {"brick_shininess", 5},
};

// The getters and setters use these names, while the table above spells the keys out again; the
// two have to be changed together. Renaming a key abandons the values already stored under the old
// one.
constexpr const char* TeleportTriggers = "teleport_triggers";
constexpr const char* MicrophoneEnabledKey = "microphone_enabled";
constexpr const char* OtherPlayerMics = "other_player_mics_enabled";
constexpr const char* PerformanceMode = "super_ultra_performance_mode";
constexpr const char* PlayMusic = "play_music";
constexpr const char* SmoothRotation = "smooth_rotation";
constexpr const char* MusicVolumeKey = "music_volume";
constexpr const char* MovementSpeedKey = "movement_speed";
constexpr const char* RotationSpeedKey = "rotation_speed";
constexpr const char* NicknameKey = "nickname";
constexpr const char* BrickClickSounds = "brick_click_sounds";
constexpr const char* TutorialPlayedKey = "tutorial_played";
constexpr const char* RecentRoomsKey = "recent_rooms";
constexpr const char* VignetteStrengthKey = "vignette_strength";
constexpr const char* RenderDistanceKey = "render_distance";
constexpr const char* PlayerScaleKey = "player_scale";
constexpr const char* PushToTalk = "push_to_talk";
constexpr const char* PrimaryAvatarColorKey = "primary_avatar_color";
constexpr const char* SecondaryAvatarColorKey = "seconary_avatar_color";
constexpr const char* AvatarMouthKey = "avatar_mouth";
constexpr const char* AvatarEyesKey = "avatar_eyes";
constexpr const char* AvatarHatKey = "avatar_hat";
constexpr const char* AvatarHatColorKey = "avatar_hat_color";
constexpr const char* BrickShininessKey = "brick_shininess";

// Cut towards zero; a value beyond the integer range goes to its end, NaN to 0.
int TruncateToInt(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // The largest int has no exact float: it rounds up to 2147483648, one past the range. Hence >=
    // and not >, since casting that very value would be undefined.
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // The smallest int is a power of two and exact as a float, so this bound is not shifted by
    // rounding.
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // In range by now, so the cast only drops the fraction: 4.9 gives 4 and -4.9 gives -4.
    return static_cast<int>(value);
}

// Splits at commas and keeps empty entries, so the caller has to skip them. "A,B" gives "A" and
// "B"; empty text gives one empty entry, not an empty list.
std::vector<std::string> SplitRooms(const std::string& text) {
    std::vector<std::string> rooms;
    size_t start = 0;
    // With <= the piece after the last comma is taken too, even when it is empty. The loop ends
    // because start goes to size + 1 after the last piece.
    while (start <= text.size()) {
        // find returns npos when no comma is left; min turns that into the end of the text. It
        // also keeps comma + 1 from wrapping round to 0, which would restart the loop.
        const size_t comma = std::min(text.find(',', start), text.size());
        rooms.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return rooms;
}

}  // namespace

UserSettings* UserSettings::GetInstance() {
    return SceneSingleton<UserSettings>::ByTag("UserSettings");
}

// Fills in only the keys that are missing, so it can run at every start: a player's own values
// stay, and a setting added to the table later gets its default on the next run. No events are
// fired here.
void UserSettings::InitializeSettings() {
    bool wrote = false;
    for (const Setting& setting : Settings) {
        if (_store.HasKey(setting.key)) continue;
        wrote = true;
        // The lambda takes the value by copy, so T is plain int, float or const char* and the type
        // tests match. The branches are chosen at compile time, because each store call accepts
        // only its own type.
        std::visit(
            [&](auto value) {
                using T = decltype(value);
                if constexpr (std::is_same_v<T, int>) {
                    _store.SetInt(setting.key, value);
                } else if constexpr (std::is_same_v<T, float>) {
                    _store.SetFloat(setting.key, value);
                } else {
                    _store.SetString(setting.key, value);
                }
            },
            setting.defaultValue);
    }
    // One save covers all the defaults, and none is made when every key was present.
    if (wrote) Save();
}

void UserSettings::Save() {
    // The store logs a failed save and keeps the change for the next one.
    _store.Save();
}

// Switches are stored as ints. Only exactly 1 counts as on; a missing key reads as off, even for a
// setting whose default is on.
bool UserSettings::GetBool(std::string_view key) const {
    return _store.GetInt(key, 0) == 1;
}

// A null event means that nobody is told of the change. The event comes last, after the store has
// been written and saved, and fires even when the value is the same as before.
void UserSettings::SetBool(std::string_view key, bool value, SerializableBoolEvent* changed) {
    _store.SetInt(key, value ? 1 : 0);
    Save();
    if (changed) changed->Fire(value);
}

// The int is stored as given, without a range check, so limits are up to the caller or to whoever
// reads the setting.
void UserSettings::SetInt(std::string_view key, int value, SerializableIntEvent* changed) {
    _store.SetInt(key, value);
    Save();
    if (changed) changed->Fire(value);
}

void UserSettings::SetClampedFloat(std::string_view key, float value, float low, float high,
                                   SerializableFloatEvent& changed) {
    // std::clamp would let NaN through, as every comparison with it is false; NaN is stored as the
    // low end instead.
    const float stored = std::isnan(value) ? low : std::clamp(value, low, high);
    _store.SetFloat(key, stored);
    Save();
    changed.Fire(value);
}

bool UserSettings::TeleportTriggersEnabled() const {
    return GetBool(TeleportTriggers);
}
void UserSettings::SetTeleportTriggersEnabled(bool value) {
    SetBool(TeleportTriggers, value, &TeleportTriggerEnabledUpdated);
}
bool UserSettings::MicrophoneEnabled() const {
    return GetBool(MicrophoneEnabledKey);
}
void UserSettings::SetMicrophoneEnabled(bool value) {
    SetBool(MicrophoneEnabledKey, value, &MicrophoneEnabledUpdated);
}
bool UserSettings::OtherPlayersMicsEnabled() const {
    return GetBool(OtherPlayerMics);
}
void UserSettings::SetOtherPlayersMicsEnabled(bool value) {
    SetBool(OtherPlayerMics, value, &OtherPlayersMicrophonesEnabledUpdated);
}
bool UserSettings::SuperUltraPerformanceMode() const {
    return GetBool(PerformanceMode);
}
void UserSettings::SetSuperUltraPerformanceMode(bool value) {
    SetBool(PerformanceMode, value, &PerformanceModeEnabledUpdated);
}
bool UserSettings::PlayMusicEnabled() const {
    return GetBool(PlayMusic);
}
void UserSettings::SetPlayMusicEnabled(bool value) {
    SetBool(PlayMusic, value, &PlayMusicEnabledUpdated);
}
bool UserSettings::SmoothRotationEnabled() const {
    return GetBool(SmoothRotation);
}
void UserSettings::SetSmoothRotationEnabled(bool value) {
    SetBool(SmoothRotation, value, &SmoothRotationEnabledUpdated);
}
float UserSettings::MusicVolume() const {
    return _store.GetFloat(MusicVolumeKey, 0.0f);
}
void UserSettings::SetMusicVolume(float value) {
    // The stored volume tops out at 0.1, so the default of 0.05 is the middle of the range and 0.5
    // is stored as 0.1.
    SetClampedFloat(MusicVolumeKey, value, 0.0f, 0.1f, MusicVolumeUpdated);
}
float UserSettings::MovementSpeed() const {
    return _store.GetFloat(MovementSpeedKey, 0.0f);
}
void UserSettings::SetMovementSpeed(float value) {
    SetClampedFloat(MovementSpeedKey, value, 0.0f, 1.0f, MovementSpeedUpdated);
}
float UserSettings::RotationSpeed() const {
    return _store.GetFloat(RotationSpeedKey, 0.0f);
}
void UserSettings::SetRotationSpeed(float value) {
    SetClampedFloat(RotationSpeedKey, value, 0.0f, 1.0f, RotationSpeedUpdated);
}
std::string UserSettings::Nickname() const {
    return _store.GetString(NicknameKey);
}
// The name is saved first, so it survives even when there is no backend client. It can then be
// sent by SendNicknameToServerOnLoad. The event fires in both cases.
void UserSettings::SetNickname(const std::string& value) {
    _store.SetString(NicknameKey, value);
    Save();
    if (BrickServerInterface* server = BrickServerInterface::GetInstance()) {
        server->SetNickname(value);
    } else {
        Log::Error("No backend client to send the nickname to");
    }
    NicknameUpdated.Fire(value);
}
bool UserSettings::BrickClickSoundsEnabled() const {
    return GetBool(BrickClickSounds);
}
void UserSettings::SetBrickClickSoundsEnabled(bool value) {
    SetBool(BrickClickSounds, value, &BrickClickSoundsEnabledUpdated);
}
bool UserSettings::TutorialPlayed() const {
    return GetBool(TutorialPlayedKey);
}
void UserSettings::SetTutorialPlayed(bool value) {
    // This switch has no event, so code that depends on it has to read it.
    SetBool(TutorialPlayedKey, value, nullptr);
}
// The raw comma-separated text, newest room first, as AddRecentRoom builds it; empty when no room
// has been added.
std::string UserSettings::RecentRooms() const {
    return _store.GetString(RecentRoomsKey);
}
float UserSettings::VignetteStrength() const {
    return _store.GetFloat(VignetteStrengthKey, 0.0f);
}
void UserSettings::SetVignetteStrength(float value) {
    SetClampedFloat(VignetteStrengthKey, value, 0.0f, 1.0f, VignetteStrengthUpdated);
}
int UserSettings::RenderDistance() const {
    return _store.GetInt(RenderDistanceKey, 0);
}
void UserSettings::SetRenderDistance(int value) {
    SetInt(RenderDistanceKey, value, &RenderDistanceUpdated);
}
int UserSettings::PlayerScale() const {
    return _store.GetInt(PlayerScaleKey, 0);
}
void UserSettings::SetPlayerScale(int value) {
    SetInt(PlayerScaleKey, value, &PlayerScaleUpdated);
}
bool UserSettings::PushToTalkEnabled() const {
    return GetBool(PushToTalk);
}
void UserSettings::SetPushToTalkEnabled(bool value) {
    SetBool(PushToTalk, value, &PushToTalkEnabledUpdated);
}
// The colour is packed into one int with alpha in the top byte, then red, green and blue. Opaque
// colours therefore come out negative: the default is 0xFF1C9AFB, which is 28, 154, 251. The
// fallback of 0 would be fully transparent black.
int UserSettings::PrimaryAvatarColor() const {
    return _store.GetInt(PrimaryAvatarColorKey, 0);
}
void UserSettings::SetPrimaryAvatarColor(int value) {
    SetInt(PrimaryAvatarColorKey, value, &PrimaryAvatarColorUpdated);
}
int UserSettings::SecondaryAvatarColor() const {
    return _store.GetInt(SecondaryAvatarColorKey, 0);
}
void UserSettings::SetSecondaryAvatarColor(int value) {
    SetInt(SecondaryAvatarColorKey, value, &SecondaryAvatarColorUpdated);
}
int UserSettings::AvatarMouth() const {
    return _store.GetInt(AvatarMouthKey, 0);
}
void UserSettings::SetAvatarMouth(int value) {
    SetInt(AvatarMouthKey, value, &AvatarMouthUpdated);
}
int UserSettings::AvatarEyes() const {
    return _store.GetInt(AvatarEyesKey, 0);
}
void UserSettings::SetAvatarEyes(int value) {
    SetInt(AvatarEyesKey, value, &AvatarEyesUpdated);
}
int UserSettings::AvatarHat() const {
    return _store.GetInt(AvatarHatKey, 0);
}
void UserSettings::SetAvatarHat(int value) {
    SetInt(AvatarHatKey, value, &AvatarHatUpdated);
}
int UserSettings::AvatarHatColor() const {
    return _store.GetInt(AvatarHatColorKey, 0);
}
void UserSettings::SetAvatarHatColor(int value) {
    SetInt(AvatarHatColorKey, value, &AvatarHatColorUpdated);
}
int UserSettings::BrickShininess() const {
    return _store.GetInt(BrickShininessKey, 0);
}
void UserSettings::SetBrickShininess(int value) {
    SetInt(BrickShininessKey, value, &BrickShininessUpdated);
}

// The float forms take values such as a slider's and go through the int setters, so saving and
// events work the same way. 7.9 is stored as 7: the fraction is cut, not rounded.
void UserSettings::SetRenderDistanceF(float value) {
    SetRenderDistance(TruncateToInt(value));
}
void UserSettings::SetPlayerScaleF(float value) {
    SetPlayerScale(TruncateToInt(value));
}
void UserSettings::SetBrickShininessF(float value) {
    SetBrickShininess(TruncateToInt(value));
}

// Moves the room to the front and drops its older entry, so each code appears once. With "A,B,C"
// stored, adding B gives "B,A,C". The code must not contain a comma, or it would be split into two
// rooms at the next read. No event is fired.
void UserSettings::AddRecentRoom(const std::string& roomCode) {
    std::string text = roomCode;
    for (const std::string& room : SplitRooms(RecentRooms())) {
        // An empty entry is no room (the stored text was empty, or had ",,").
        if (room.empty() || room == roomCode) continue;
        // The comma goes before each kept room, so the text does not end in one and a single room
        // has none.
        text += ",";
        text += room;
    }
    _store.SetString(RecentRoomsKey, text);
    Save();
}

// Fires the events with the values read from the store, so listeners must be attached before this
// call to receive them. Nothing is written or saved. For values to be the defaults on a first run,
// InitializeSettings has to come before it.
void UserSettings::SendInitialEvents() {
    TeleportTriggerEnabledUpdated.Fire(TeleportTriggersEnabled());
    MicrophoneEnabledUpdated.Fire(MicrophoneEnabled());
    OtherPlayersMicrophonesEnabledUpdated.Fire(OtherPlayersMicsEnabled());
    PerformanceModeEnabledUpdated.Fire(SuperUltraPerformanceMode());
    PlayMusicEnabledUpdated.Fire(PlayMusicEnabled());
    SmoothRotationEnabledUpdated.Fire(SmoothRotationEnabled());
    // The music volume is applied by the fade-ins of the session and the tutorial.
    MovementSpeedUpdated.Fire(MovementSpeed());
    RotationSpeedUpdated.Fire(RotationSpeed());
    NicknameUpdated.Fire(Nickname());
    BrickClickSoundsEnabledUpdated.Fire(BrickClickSoundsEnabled());
    VignetteStrengthUpdated.Fire(VignetteStrength());
    RenderDistanceUpdated.Fire(RenderDistance());
    PlayerScaleUpdated.Fire(PlayerScale());
    PushToTalkEnabledUpdated.Fire(PushToTalkEnabled());
    PrimaryAvatarColorUpdated.Fire(PrimaryAvatarColor());
    SecondaryAvatarColorUpdated.Fire(SecondaryAvatarColor());
    AvatarMouthUpdated.Fire(AvatarMouth());
    AvatarEyesUpdated.Fire(AvatarEyes());
    AvatarHatUpdated.Fire(AvatarHat());
    AvatarHatColorUpdated.Fire(AvatarHatColor());
    BrickShininessUpdated.Fire(BrickShininess());
}

// Sends the stored name without saving it again or firing NicknameUpdated, unlike SetNickname.
void UserSettings::SendNicknameToServerOnLoad() {
    const std::string nickname = Nickname();
    // An empty name means the player has not chosen one, so the backend is not called.
    if (nickname.empty()) return;
    if (BrickServerInterface* server = BrickServerInterface::GetInstance()) {
        server->SetNickname(nickname);
    } else {
        Log::Error("No backend client to send the nickname to");
    }
}

}  // namespace tessellon
