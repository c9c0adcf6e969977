#pragma once

#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tessellon {

class KeyValueStore;

// The player's persistent preferences. Every value lives in the persistent key-value store
// under a fixed key and is read from there on every access; the component keeps no copy.
// Booleans are stored as the integers 0 and 1 and read as true only when the integer is 1.
//
// Created (Awake): every missing key is written with its default. Started: the change events
// of the stored values fire once, in a fixed order, the music volume excepted. A setter stores
// the value (three of them clamped) and then fires its event with the value as passed.
//
// The store must outlive the component (the program owns it across scene reloads). Main
// thread only.
class UserSettings final : public Component {
public:
    using SerializableBoolEvent = Event<bool>;
    using SerializableFloatEvent = Event<float>;
    using SerializableIntEvent = Event<int>;
    using SerializableStringEvent = Event<const std::string&>;

    explicit UserSettings(KeyValueStore& store) : _store(store) {}

    // The component on the scene object tagged "UserSettings", looked up once and kept.
    static UserSettings* GetInstance();

    // --- change events (wired in the scene) -------------------------------------------------
    SerializableBoolEvent TeleportTriggerEnabledUpdated;
    SerializableBoolEvent MicrophoneEnabledUpdated;
    SerializableBoolEvent OtherPlayersMicrophonesEnabledUpdated;
    SerializableBoolEvent PerformanceModeEnabledUpdated;
    SerializableBoolEvent PlayMusicEnabledUpdated;
    SerializableBoolEvent SmoothRotationEnabledUpdated;
    SerializableFloatEvent MusicVolumeUpdated;
    SerializableFloatEvent MovementSpeedUpdated;
    SerializableFloatEvent RotationSpeedUpdated;
    SerializableStringEvent NicknameUpdated;
    SerializableBoolEvent BrickClickSoundsEnabledUpdated;
    SerializableFloatEvent VignetteStrengthUpdated;
    SerializableIntEvent RenderDistanceUpdated;
    SerializableIntEvent PlayerScaleUpdated;
    SerializableBoolEvent PushToTalkEnabledUpdated;
    SerializableIntEvent PrimaryAvatarColorUpdated;
    SerializableIntEvent SecondaryAvatarColorUpdated;
    SerializableIntEvent AvatarMouthUpdated;
    SerializableIntEvent AvatarEyesUpdated;
    SerializableIntEvent AvatarHatUpdated;
    SerializableIntEvent AvatarHatColorUpdated;
    SerializableIntEvent BrickShininessUpdated;

    // --- the settings ----------------------------------------------------------------------
    bool TeleportTriggersEnabled() const;
    void SetTeleportTriggersEnabled(bool value);
    bool MicrophoneEnabled() const;
    void SetMicrophoneEnabled(bool value);
    bool OtherPlayersMicsEnabled() const;
    void SetOtherPlayersMicsEnabled(bool value);
    bool SuperUltraPerformanceMode() const;
    void SetSuperUltraPerformanceMode(bool value);
    bool PlayMusicEnabled() const;
    void SetPlayMusicEnabled(bool value);
    bool SmoothRotationEnabled() const;
    void SetSmoothRotationEnabled(bool value);
    // The music source's volume, stored clamped to [0, 0.1].
    float MusicVolume() const;
    void SetMusicVolume(float value);
    // Fractions, stored clamped to [0, 1].
    float MovementSpeed() const;
    void SetMovementSpeed(float value);
    float RotationSpeed() const;
    void SetRotationSpeed(float value);
    // Stored, then sent to the backend service, then announced.
    std::string Nickname() const;
    void SetNickname(const std::string& value);
    bool BrickClickSoundsEnabled() const;
    void SetBrickClickSoundsEnabled(bool value);
    // Fires nothing.
    bool TutorialPlayed() const;
    void SetTutorialPlayed(bool value);
    // Room codes, most recent first, "," between them; changed only by AddRecentRoom.
    std::string RecentRooms() const;
    float VignetteStrength() const;  // stored clamped to [0, 1]
    void SetVignetteStrength(float value);
    int RenderDistance() const;  // chunks, 21 = unlimited
    void SetRenderDistance(int value);
    int PlayerScale() const;  // slider position
    void SetPlayerScale(int value);
    bool PushToTalkEnabled() const;
    void SetPushToTalkEnabled(bool value);
    int PrimaryAvatarColor() const;  // colour int
    void SetPrimaryAvatarColor(int value);
    int SecondaryAvatarColor() const;
    void SetSecondaryAvatarColor(int value);
    int AvatarMouth() const;
    void SetAvatarMouth(int value);
    int AvatarEyes() const;
    void SetAvatarEyes(int value);
    int AvatarHat() const;
    void SetAvatarHat(int value);
    int AvatarHatColor() const;
    void SetAvatarHatColor(int value);
    int BrickShininess() const;  // slider position
    void SetBrickShininess(int value);

    // From sliders: the value cut towards zero.
    void SetRenderDistanceF(float value);
    void SetPlayerScaleF(float value);
    void SetBrickShininessF(float value);

    // Puts the code first in the recent rooms, once.
    void AddRecentRoom(const std::string& roomCode);

    // Writes the default of every missing key, in the order of the settings table.
    void InitializeSettings();
    // Fires the start-up events with the stored values (not MusicVolumeUpdated).
    void SendInitialEvents();
    // Sends a non-empty stored nickname to the backend service.
    void SendNicknameToServerOnLoad();

    void Awake() override { InitializeSettings(); }
    void Start() override { SendInitialEvents(); }

private:
    bool GetBool(std::string_view key) const;
    void SetBool(std::string_view key, bool value, SerializableBoolEvent* changed);
    void SetInt(std::string_view key, int value, SerializableIntEvent* changed);
    void SetClampedFloat(std::string_view key, float value, float low, float high,
                         SerializableFloatEvent& changed);
    void Save();

    KeyValueStore& _store;
};

}  // namespace tessellon
