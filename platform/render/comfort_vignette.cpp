/*
 * Each late update compares the motion source's pose with the stored one, maps speed and turn rate
 * through Ramp and publishes the stronger result through Show. _sampled tells whether a stored
 * pose exists; without one, the update only takes a baseline and shows nothing.
 */
#include "platform/render/comfort_vignette.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"

namespace tessellon {
namespace {

// Where value lies between low and high, 0..1; a band of no width is a step at low.
float Ramp(float value, float low, float high) {
    // Written negated so that a NaN value also gives 0.
    if (!(value > low)) return 0.0f;
    if (!(high > low)) return 1.0f;
    return std::clamp((value - low) / (high - low), 0.0f, 1.0f);
}

float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

void ComfortVignette::ResetMotion() {
    _sampled = false;
    if (const Transform* source = motionSource.Get()) {
        _lastPosition = source->position();
        _lastRotation = source->rotation();
        _sampled = true;
    }
}

void ComfortVignette::OnEnable() {
    ResetMotion();
}

void ComfortVignette::OnDisable() {
    // The camera keeps the last strength written to it, so the darkening has to be taken back
    // here.
    Show(0.0f);
}

void ComfortVignette::LateUpdate() {
    const Transform* source = motionSource.Get();
    const float dt = time().deltaTime;
    if (!source || !(dt > 0.0f)) {
        Show(0.0f);
        return;
    }
    const glm::vec3 position = source->position();
    const glm::quat rotation = source->rotation();
    if (!_sampled) {
        ResetMotion();
        Show(0.0f);
        return;
    }
    const float speed = glm::length(position - _lastPosition) / dt;
    // The angle between the two orientations, whichever way round.
    const float cosHalf = std::min(1.0f, std::fabs(glm::dot(rotation, _lastRotation)));
    // The absolute value treats q and -q as the same rotation, and the cap at 1 keeps rounding
    // from making acos return NaN. A cosHalf of 0.9962 is a 10 degree turn, which at dt 0.02 is
    // 500 degrees per second.
    const float turnRate = glm::degrees(2.0f * std::acos(cosHalf)) / dt;
    _lastPosition = position;
    _lastRotation = rotation;
    // With the band 0.3 to 2.0, a speed of 1.15 ramps to 0.5, so a strength of 0.8 contributes
    // 0.4.
    const float moving = Finite(velocityStrength) * Ramp(speed, velocityMin, velocityMax);
    const float turning =
        Finite(angularVelocityStrength) * Ramp(turnRate, angularVelocityMin, angularVelocityMax);
    Show(std::clamp(std::max(moving, turning), 0.0f, 1.0f));
}

void ComfortVignette::Show(float strength) {
    _strength = strength;
    if (Camera* camera = targetCamera.Get()) camera->vignetteStrength = strength;
}

}  // namespace tessellon
