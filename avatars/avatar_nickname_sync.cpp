/*
 * Carries appearance values from the local user's settings into the avatar's shared model, and
 * from the model onto the visible avatar. On the owner's copy, Start writes the settings into the
 * model and then forwards later changes through the same setters. On every copy, OnModelReplaced
 * applies the bound model once and subscribes to it, and the Apply methods read the current value
 * back through the getters. Update handles what is not in the model, the label's placement and the
 * speaking indicator, and does nothing on the local avatar.
 */
#include "avatars/avatar_nickname_sync.h"

#include "avatars/avatar_look.h"
#include "avatars/avatar_nickname_model.h"
#include "backend/user_id.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/ui/widgets.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

using M = AvatarNicknameModel;

// Names the avatar's owner in log messages, with a general phrase when no Avatar is found above
// the object.
std::string Owner(const GameObject& object) {
    const auto* avatar = object.GetComponentInParent<Avatar>();
    return avatar ? "client " + std::to_string(avatar->ownerId()) : "an avatar";
}

}  // namespace

ModelSchema AvatarNicknameSync::Schema() const {
    return M::Schema();
}

// Without a bound model the value is dropped, not kept for later, so a model must be bound before
// Start copies the settings.
void AvatarNicknameSync::Set(std::uint16_t id, PropertyValue value) {
    if (RoomModel* m = model()) m->Set(id, std::move(value));
}

void AvatarNicknameSync::SetNickname(const std::string& value) {
    Set(M::nickname, value);
}
void AvatarNicknameSync::SetShortId(const std::string& value) {
    Set(M::shortId, value);
}
void AvatarNicknameSync::SetPrimaryAvatarColor(int value) {
    Set(M::primaryAvatarColor, std::int32_t{value});
}
void AvatarNicknameSync::SetSecondaryAvatarColor(int value) {
    Set(M::secondaryAvatarColor, std::int32_t{value});
}
void AvatarNicknameSync::SetAvatarEyes(int value) {
    Set(M::avatarEyes, std::int32_t{value});
}
void AvatarNicknameSync::SetAvatarMouth(int value) {
    Set(M::avatarMouth, std::int32_t{value});
}
void AvatarNicknameSync::SetAvatarHat(int value) {
    Set(M::avatarHat, std::int32_t{value});
}
void AvatarNicknameSync::SetAvatarHatColor(int value) {
    Set(M::avatarHatColor, std::int32_t{value});
}

// The getters fall back to the values a fresh model would hold: empty texts, colours 0, and 1 for
// the picture, hat and hat colour numbers.
std::string AvatarNicknameSync::Nickname() const {
    return model() ? model()->GetText(M::nickname) : "";
}
std::string AvatarNicknameSync::ShortId() const {
    return model() ? model()->GetText(M::shortId) : "";
}
int AvatarNicknameSync::PrimaryAvatarColor() const {
    return model() ? model()->GetInt(M::primaryAvatarColor) : 0;
}
int AvatarNicknameSync::SecondaryAvatarColor() const {
    return model() ? model()->GetInt(M::secondaryAvatarColor) : 0;
}
int AvatarNicknameSync::AvatarEyes() const {
    return model() ? model()->GetInt(M::avatarEyes) : 1;
}
int AvatarNicknameSync::AvatarMouth() const {
    return model() ? model()->GetInt(M::avatarMouth) : 1;
}
int AvatarNicknameSync::AvatarHat() const {
    return model() ? model()->GetInt(M::avatarHat) : 1;
}
int AvatarNicknameSync::AvatarHatColor() const {
    return model() ? model()->GetInt(M::avatarHatColor) : 1;
}

void AvatarNicknameSync::Start() {
    // Looked up before the ownership check because remote avatars, which return just below, are
    // the ones whose labels turn to the camera.
    if (GameObject* found = scene().FindWithTag(CameraTag)) _camera = &found->transform();
    if (!avatar_look::IsOwnedLocally(gameObject())) return;

    UserSettings* settings = avatar_look::SettingsOf(scene());
    if (settings != nullptr) {
        _settings = settings;
        SetNickname(settings->Nickname());
        SetShortId(UserId::GetShortId());
        SetPrimaryAvatarColor(settings->PrimaryAvatarColor());
        SetSecondaryAvatarColor(settings->SecondaryAvatarColor());
        SetAvatarEyes(settings->AvatarEyes());
        SetAvatarMouth(settings->AvatarMouth());
        SetAvatarHat(settings->AvatarHat());
        SetAvatarHatColor(settings->AvatarHatColor());
        // Handlers hold a handle rather than a bare pointer and test it when called, so an event
        // arriving after this component is gone does nothing.
        const Handle<AvatarNicknameSync> self(this);
        auto forward = [self](void (AvatarNicknameSync::*set)(int)) {
            return [self, set](int value) {
                if (self) (self.Get()->*set)(value);
            };
        };
        // OnDestroy unsubscribes by position, so the order here must match the indices there. An
        // added event also needs its own line there and a change to the expected count of 7. The
        // short id has no entry because it is written once, in Start.
        _settingsTokens = {
            settings->NicknameUpdated.Subscribe([self](const std::string& value) {
                if (self) self->SetNickname(value);
            }),
            settings->PrimaryAvatarColorUpdated.Subscribe(
                forward(&AvatarNicknameSync::SetPrimaryAvatarColor)),
            settings->SecondaryAvatarColorUpdated.Subscribe(
                forward(&AvatarNicknameSync::SetSecondaryAvatarColor)),
            settings->AvatarEyesUpdated.Subscribe(forward(&AvatarNicknameSync::SetAvatarEyes)),
            settings->AvatarMouthUpdated.Subscribe(forward(&AvatarNicknameSync::SetAvatarMouth)),
            settings->AvatarHatUpdated.Subscribe(forward(&AvatarNicknameSync::SetAvatarHat)),
            settings->AvatarHatColorUpdated.Subscribe(
                forward(&AvatarNicknameSync::SetAvatarHatColor)),
        };
    } else {
        Log::Warning("The avatar found no user settings to show");
    }
    // Set even when no settings were found: the avatar is still the player's own, so its label and
    // face are hidden and Update stays idle.
    _isSelf = true;
    // The whole label goes: its plate and indicator with the text.
    if (nameText) {
        nameText->SetEnabled(false);
        nameText->gameObject().SetActive(false);
    }
    if (face) face->SetActive(false);
}

void AvatarNicknameSync::OnDestroy() {
    // Remote avatars never subscribed and have no tokens, so the size test skips them. It also
    // keeps the fixed indices below within the list. The handle covers settings that were
    // destroyed first.
    if (UserSettings* settings = _settings.Get(); settings && _settingsTokens.size() == 7) {
        settings->NicknameUpdated.Unsubscribe(_settingsTokens[0]);
        settings->PrimaryAvatarColorUpdated.Unsubscribe(_settingsTokens[1]);
        settings->SecondaryAvatarColorUpdated.Unsubscribe(_settingsTokens[2]);
        settings->AvatarEyesUpdated.Unsubscribe(_settingsTokens[3]);
        settings->AvatarMouthUpdated.Unsubscribe(_settingsTokens[4]);
        settings->AvatarHatUpdated.Unsubscribe(_settingsTokens[5]);
        settings->AvatarHatColorUpdated.Unsubscribe(_settingsTokens[6]);
    }
    _settingsTokens.clear();
    ModelComponent::OnDestroy();
}

// Moves the subscriptions from the old model to the new one. Tokens belong to the model that
// issued them, so they are returned to the previous model before the list is cleared. With no new
// model the avatar keeps the look it last had.
void AvatarNicknameSync::OnModelReplaced(RoomModel* previous, RoomModel* current) {
    if (previous) {
        for (int token : _modelTokens) previous->Unsubscribe(token);
    }
    _modelTokens.clear();
    if (!current) return;
    // Defaults go in before the first apply, so a fresh model shows picture 1 and no hat.
    // Subscribing comes last, so these writes do not run the handlers below.
    if (current->IsFresh()) M::WriteFreshValues(*current);
    ApplyNickname();
    ApplyPrimaryColor();
    ApplySecondaryColor();
    ApplyEyes();
    ApplyMouth();
    ApplyHat();
    ApplyHatColor();
    const Handle<AvatarNicknameSync> self(this);
    // Each handler ignores the value it is given and calls the Apply method, which reads the model
    // again. First display and later changes therefore share one path. The short id has no handler
    // since nothing on the avatar shows it.
    auto on = [&](std::uint16_t id, void (AvatarNicknameSync::*apply)()) {
        _modelTokens.push_back(
            current->Subscribe(id, [self, apply](RoomModel&, const PropertyValue&) {
                if (self) (self.Get()->*apply)();
            }));
    };
    on(M::nickname, &AvatarNicknameSync::ApplyNickname);
    on(M::primaryAvatarColor, &AvatarNicknameSync::ApplyPrimaryColor);
    on(M::secondaryAvatarColor, &AvatarNicknameSync::ApplySecondaryColor);
    on(M::avatarEyes, &AvatarNicknameSync::ApplyEyes);
    on(M::avatarMouth, &AvatarNicknameSync::ApplyMouth);
    on(M::avatarHat, &AvatarNicknameSync::ApplyHat);
    on(M::avatarHatColor, &AvatarNicknameSync::ApplyHatColor);
}

void AvatarNicknameSync::ApplyNickname() {
    if (nameText) nameText->SetText(Nickname());
}

void AvatarNicknameSync::ApplyPrimaryColor() {
    avatar_look::ApplyPrimaryColor(primaryHeadBricks, setHandColors,
                                   avatar_look::ToColor(PrimaryAvatarColor()));
}

void AvatarNicknameSync::ApplySecondaryColor() {
    avatar_look::ApplySecondaryColor(secondaryHeadBricks, setHandColors,
                                     avatar_look::ToColor(SecondaryAvatarColor()));
}

// The picture is applied on every call; the flag limits only the warning. Once set it stays set,
// so a later, different bad number on this avatar is not logged. The mouth and hat work the same
// way.
void AvatarNicknameSync::ApplyEyes() {
    if (!avatar_look::ApplyEyes(eyesImage.Get(), AvatarEyes()) && !_loggedEyes) {
        _loggedEyes = true;
        Log::Warning("Eyes number " + std::to_string(AvatarEyes()) + " of " + Owner(gameObject()) +
                     " has no picture; showing number 1");
    }
}

void AvatarNicknameSync::ApplyMouth() {
    if (!avatar_look::ApplyMouth(mouthImage.Get(), AvatarMouth()) && !_loggedMouth) {
        _loggedMouth = true;
        Log::Warning("Mouth number " + std::to_string(AvatarMouth()) + " of " +
                     Owner(gameObject()) + " has no picture; showing number 1");
    }
}

void AvatarNicknameSync::ApplyHat() {
    if (!avatar_look::ApplyHat(hats, AvatarHat()) && !_loggedHat) {
        _loggedHat = true;
        Log::Warning("Hat number " + std::to_string(AvatarHat()) + " of " + Owner(gameObject()) +
                     " is not a hat; showing none");
    }
}

void AvatarNicknameSync::ApplyHatColor() {
    avatar_look::ApplyHatColor(hats, AvatarHatColor());
}

void AvatarNicknameSync::Update() {
    if (_isSelf) return;
    if (nameText && head) {
        Transform& label = nameText->transform();
        // The offset grows with the avatar: at a vertical scale of 2 the label sits 0.6 above the
        // head instead of 0.3. Without a root the scale counts as 1.
        const glm::vec3 scale = root ? root->localScale() : glm::vec3(1.0f);
        label.SetPosition(head->position() + NameTextOffset * scale);
        // Turned to the camera the way a canvas is read: its forward points away from the
        // viewer.
        if (_camera) {
            label.SetRotation(math::LookRotation(label.position() - _camera->position()));
        }
    }
    // The counter starts at 0 and is raised before the test, so the first refresh comes on the
    // 25th update, when 24 wraps to 0.
    _nextVolumeIndex = (_nextVolumeIndex + 1) % VolumeFrames;
    if (_nextVolumeIndex == 0) UpdateVolumeIndicator();
}

void AvatarNicknameSync::UpdateVolumeIndicator() {
    const float v = voice ? voice->voiceVolume() : 0.0f;
    if (v < 0.15f) {
        _volumeIndicator = -1;
    } else if (v < 0.3f) {
        _volumeIndicator = 0;
    } else if (v < 0.65f) {
        _volumeIndicator = 1;
    } else {
        _volumeIndicator = 2;
    }
    // The level is stored before this check, so volumeIndicator() stays current even without an
    // image.
    if (!volumeUIImage) return;
    volumeUIImage->gameObject().SetActive(_volumeIndicator >= 0);
    // The level is an index into the sprites, so -1 must not reach the lookup; a hidden image
    // keeps its last sprite.
    if (_volumeIndicator >= 0) {
        volumeUIImage->sprite = volumeSprites[static_cast<std::size_t>(_volumeIndicator)];
    }
}

}  // namespace tessellon
