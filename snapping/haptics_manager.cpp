/*
 * Passes vibration requests to the input system, either as a timed pulse or as a start and a stop
 * that the caller pairs. PlayHaptics runs the pulse as a sequence, which waits out the duration
 * and then sets the vibration to zero. Without an input system no request is made.
 */
#include "snapping/haptics_manager.h"

#include <string>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"

namespace tessellon {
namespace {

template <class F>
void ForHands(bool rightHand, bool leftHand, F&& f) {
    if (rightHand) f(Hand::Right);
    if (leftHand) f(Hand::Left);
}

std::string Number(float value) {
    std::string text = std::to_string(value);
    // "0.500000" reads as "0.5".
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    // The stripping of zeros stops at the point, so 10 goes from "10.000000" to "10." and then to
    // "10".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

HapticsManager* HapticsManager::GetInstance() {
    // Null when the scene has no haptics service or when the service is of another type.
    return dynamic_cast<HapticsManager*>(HapticsService::Find());
}

Input* HapticsManager::input() const {
    return scene().GetSystem<Input>();
}

void HapticsManager::PlayHaptics(float frequency, float amplitude, float duration, bool rightHand,
                                 bool leftHand) {
    StartSequence(PlayHapticsIEnum(frequency, amplitude, duration, rightHand, leftHand));
}

Sequence HapticsManager::PlayHapticsIEnum(float frequency, float amplitude, float duration,
                                          bool rightHand, bool leftHand) {
    // The input system outlives every component, this one included: the pulse ends even when
    // the caller runs it past this manager.
    Input* in = input();
    if (!in) co_return;
    ForHands(rightHand, leftHand, [&](Hand hand) {
        in->RequestHaptics({hand, HapticRequest::Kind::Pulse, frequency, amplitude, duration});
    });
    co_await WaitSeconds{duration};
    // Silences the same hands that were started, once the wait is over.
    ForHands(rightHand, leftHand, [&](Hand hand) { in->SetVibration(hand, 0, 0); });
}

void HapticsManager::StartHaptics(float frequency, float amplitude, bool rightHand, bool leftHand) {
    if (Input* in = input()) {
        ForHands(rightHand, leftHand, [&](Hand hand) {
            in->RequestHaptics({hand, HapticRequest::Kind::Start, frequency, amplitude, 0});
        });
    }
    // Amplitude comes first, the reverse of the parameters: frequency 0.2 with amplitude 0.5 is
    // logged as "Playing @ 0.5,0.2".
    Log::Info("Playing @ " + Number(amplitude) + "," + Number(frequency));
}

void HapticsManager::EndHaptics(bool rightHand, bool leftHand) {
    if (Input* in = input()) {
        ForHands(rightHand, leftHand, [&](Hand hand) {
            in->RequestHaptics({hand, HapticRequest::Kind::Stop});
        });
    }
    Log::Info("Stopping");
}

}  // namespace tessellon
