#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/object.h"
#include "platform/room/model_component.h"

namespace tessellon {

class AvatarVoice;
class GameObject;
class Image;
class SetColorOnPrefabBrick;
class SetHandColors;
class Text;
class Transform;
class UserSettings;

// Puts the local player's appearance settings into the model of their own avatar, and shows
// every avatar's model on its copy: the name label, the head's brick colours and the hands',
// the face pictures, the hat and its colour. Above other players' heads it places the name label
// (facing the viewer: its +z points at the camera) and shows the speaking indicator.
//
// A player never sees their own label or face: on the local avatar both are hidden when the
// component starts. An eye, mouth or hat number outside the pictures or hats shows picture 1 or
// no hat and is logged once per avatar.
class AvatarNicknameSync final : public ModelComponent {
public:
    static constexpr glm::vec3 NameTextOffset{0.0f, 0.3f, 0.0f};
    // The indicator refreshes once every this many frames.
    static constexpr int VolumeFrames = 25;
    static constexpr const char* CameraTag = "MainCamera";

    // --- template fields ---------------------------------------------------------------------
    Handle<Text> nameText;
    Handle<Transform> head;
    Handle<Transform> root;
    Handle<AvatarVoice> voice;
    Handle<GameObject> face;
    std::vector<Handle<SetColorOnPrefabBrick>> primaryHeadBricks;
    std::vector<Handle<SetColorOnPrefabBrick>> secondaryHeadBricks;
    std::vector<Handle<SetHandColors>> setHandColors;
    Handle<Image> eyesImage;
    Handle<Image> mouthImage;
    std::vector<Handle<GameObject>> hats;
    // From quiet to loud.
    std::array<std::string, 3> volumeSprites;
    Handle<Image> volumeUIImage;

    ModelSchema Schema() const override;

    void SetNickname(const std::string& value);
    void SetShortId(const std::string& value);
    void SetPrimaryAvatarColor(int value);
    void SetSecondaryAvatarColor(int value);
    void SetAvatarEyes(int value);
    void SetAvatarMouth(int value);
    void SetAvatarHat(int value);
    void SetAvatarHatColor(int value);

    // The model's values (defaults without a model).
    std::string Nickname() const;
    std::string ShortId() const;
    int PrimaryAvatarColor() const;
    int SecondaryAvatarColor() const;
    int AvatarEyes() const;
    int AvatarMouth() const;
    int AvatarHat() const;
    int AvatarHatColor() const;

    bool isSelf() const { return _isSelf; }
    // The picture of the speaking indicator now: -1 hidden, else 0..2.
    int volumeIndicator() const { return _volumeIndicator; }
    // The camera the label faces, taken when the component starts.
    Transform* camera() const { return _camera.Get(); }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

protected:
    void OnModelReplaced(RoomModel* previous, RoomModel* current) override;

private:
    void ApplyNickname();
    void ApplyPrimaryColor();
    void ApplySecondaryColor();
    void ApplyEyes();
    void ApplyMouth();
    void ApplyHat();
    void ApplyHatColor();
    void Set(std::uint16_t id, PropertyValue value);
    void UpdateVolumeIndicator();

    Handle<Transform> _camera;
    Handle<UserSettings> _settings;
    bool _isSelf = false;
    int _nextVolumeIndex = 0;
    int _volumeIndicator = -1;
    std::vector<int> _modelTokens;
    std::vector<int> _settingsTokens;
    // What was already logged about numbers without a picture or hat.
    bool _loggedEyes = false, _loggedMouth = false, _loggedHat = false;
};

}  // namespace tessellon
