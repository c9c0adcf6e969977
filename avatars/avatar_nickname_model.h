#pragma once

#include <cstdint>
#include <string>

#include "platform/room/client/room_model.h"

namespace tessellon {

// The shared model of an avatar's appearance: eight reliable properties. A change event per
// property is the model's subscription to its id (RoomModel::Subscribe).
struct AvatarNicknameModel {
    enum Property : std::uint16_t {
        nickname = 1,              // text: the name label
        shortId = 2,               // text: read by the player list
        primaryAvatarColor = 3,    // colour int: primary head bricks and hands
        secondaryAvatarColor = 4,  // colour int: secondary head bricks and hands
        avatarEyes = 5,            // 1-based picture number
        avatarMouth = 6,           // 1-based picture number
        avatarHat = 7,             // 1 = no hat, n >= 2 = hat n - 2
        avatarHatColor = 8,        // colour int of every hat
    };

    static ModelSchema Schema();
    // What a fresh model holds once bound: empty texts, picture and hat numbers 1, hat colour
    // 1 (the colours stay 0).
    static void WriteFreshValues(RoomModel& model);
};

// The shared model of one avatar hand's gesture: five unreliable properties (a lost update is
// replaced by the next one).
struct HandGestureModel {
    enum Property : std::uint16_t {
        handPoseId = 1,  // int: the animator's "Pose"
        flex = 2,        // float 0..1: "Flex", grip closure
        point = 3,       // float 0..1: the weight of "Point Layer"
        thumbsUp = 4,    // float 0..1: the weight of "Thumb Layer"
        pinch = 5,       // float 0..1: "Pinch"
    };

    static ModelSchema Schema();
};

}  // namespace tessellon
