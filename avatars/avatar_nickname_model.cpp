/*
 * Lays out the shared properties of an avatar's appearance and of a hand's gesture: id, type and
 * whether delivery is reliable. The ids come from the enums, which the syncing components also use
 * to read, write and subscribe.
 */
#include "avatars/avatar_nickname_model.h"

namespace tessellon {

ModelSchema AvatarNicknameModel::Schema() {
    using T = PropertyType;
    return {{nickname, T::Text, true},          {shortId, T::Text, true},
            {primaryAvatarColor, T::Int, true}, {secondaryAvatarColor, T::Int, true},
            {avatarEyes, T::Int, true},         {avatarMouth, T::Int, true},
            {avatarHat, T::Int, true},          {avatarHatColor, T::Int, true}};
}

void AvatarNicknameModel::WriteFreshValues(RoomModel& model) {
    model.Set(nickname, std::string());
    model.Set(shortId, std::string());
    // Number 1 means the first picture or no hat, so these need writing; 0 would match neither.
    for (auto id : {avatarEyes, avatarMouth, avatarHat, avatarHatColor}) {
        model.Set(id, std::int32_t{1});
    }
}

ModelSchema HandGestureModel::Schema() {
    using T = PropertyType;
    return {{handPoseId, T::Int, false},
            {flex, T::Float, false},
            {point, T::Float, false},
            {thumbsUp, T::Float, false},
            {pinch, T::Float, false}};
}

}  // namespace tessellon
