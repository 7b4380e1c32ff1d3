/*
 * Maps output devices to and from their button captions, and appends each keyed character,
 * lowercased, to the copy record.
 */
#include "training/CopyRecord.h"

#include "engine/PracticeText.h"

namespace training {

const char* deviceName(engine::OutputDevice device) {
    switch (device) {
        case engine::OutputDevice::SoundCard:
            return "SoundCard";
        case engine::OutputDevice::PcSpeaker:
            return "PCspeaker";
        case engine::OutputDevice::None:
            break;
    }
    // None falls through to the empty name; deviceNamed("") matches neither looped device and also
    // yields None.
    return "";
}

engine::OutputDevice deviceNamed(std::string_view name) {
    for (const engine::OutputDevice device :
         {engine::OutputDevice::SoundCard, engine::OutputDevice::PcSpeaker}) {
        if (name == deviceName(device)) return device;
    }
    return engine::OutputDevice::None;
}

void CopyRecord::keyed(std::uint8_t code) {
    m_text += engine::lowerCp1252(static_cast<char>(code));
}

}  // namespace training
