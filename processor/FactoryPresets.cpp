/*
 * Builds the fixed table of factory presets that the processor reads by program number. Each block
 * below declares a default Settings, overrides a handful of its fields, and passes it to the add
 * lambda, which copies name, settings, category and description into the next free slot of a local
 * array. The order of the add calls therefore fixes each preset's index: the NN in a name is its
 * slot plus one, so "01 - The Placement" lands in slot 0 and "50 - Tail Only Return" in slot 49.
 * Seven category strings are defined once and shared between all presets of a group. The finished
 * array is returned by value.
 */
#include "FactoryPresets.h"

#include <cstddef>

// next must stay below numFactoryPresets, so the number of add calls has to match that constant.
// Here both are fifty, and each slot is written exactly once.
std::array<FactoryPreset, numFactoryPresets> makeFactoryPresets() noexcept
{
    // Each category text sits in a local, so every preset of a group holds the same pointer. The
    // groups below appear in the same order as these declarations.
    const char* const essentials = "Essentials";
    const char* const vocals = "Vocals";
    const char* const drums = "Drums & Percussion";
    const char* const guitarsAndKeys = "Guitars & Keys";
    const char* const ensemble = "Ensemble & Stage";
    const char* const post = "Post & Perspective";
    const char* const auxReturns = "Aux Returns";

    // Value-initialised so that every slot has defined contents before add overwrites it. With
    // fifty calls, no slot keeps its initial value.
    std::array<FactoryPreset, numFactoryPresets> presets {};
    // Slot index for the next add call. It runs from 0 through 49 and ends at 50 after the last
    // preset.
    int next = 0;

    // Every preset starts from the parameter defaults and lists only what it changes.
    const auto add = [&presets, &next] (const char* name, const Settings& settings,
                                        const char* category, const char* description) noexcept
    {
        // The post-increment writes slot next and then advances it: the first call fills slot 0
        // and leaves next at 1. The Settings are copied into the slot, so each block's local s may
        // go out of scope right after the call.
        presets[(std::size_t) next++] = { name, settings, category, description };
    };

    //==============================================================================
    {
        // No field is overridden, so this preset holds exactly the Settings defaults.
        Settings s;
        add ("01 - The Placement", s, essentials,
             "Balanced insert starting point: audible early depth with a restrained tail.");
    }
    {
        Settings s;
        // Low depth, a small room, a near-zero tail and high protect keep the source close. Every
        // field not named here stays at its default.
        s.depth = 0.12f;
        s.room = 6.0f;
        s.tail = 0.08f;
        s.protect = 0.7f;
        add ("02 - Intimate Vocal", s, essentials,
             "Close vocal in a small room; little tail and strong attack protection.");
    }
    {
        Settings s;
        s.depth = 0.62f;
        s.room = 8.0f;
        s.absorption = 0.62f;
        // With tail at zero, this preset leaves decay unset. The other tail-free presets (09, 15,
        // 16, 37, 39, 43 and 49) do the same.
        s.tail = 0.0f;
        s.protect = 0.45f;
        add ("03 - Depth Without Tail", s, essentials,
             "Early-reflection depth only. Compare front/back without a reverb wash.");
    }
    {
        Settings s;
        s.depth = 0.42f;
        s.room = 5.0f;
        s.tail = 0.2f;
        s.decay = 0.45f;
        // lowcut is raised for the drum bus. The description ties a higher wet low cut to keeping
        // the kick clear.
        s.lowcut = 140.0f;
        s.protect = 0.75f;
        add ("04 - Drum Perspective", s, essentials,
             "Small, short room for a dry drum bus; higher wet low cut preserves the kick.");
    }
    {
        Settings s;
        s.depth = 0.8f;
        s.room = 19.0f;
        s.absorption = 0.55f;
        s.tail = 0.55f;
        s.decay = 2.8f;
        // width goes above 1.0 here and in 11, 14, 31 and 47, whose descriptions speak of broad or
        // wide space.
        s.width = 1.2f;
        add ("05 - Behind The Glass", s, essentials,
             "Distant, soft scene with a long room tail; use on a background layer.");
    }
    {
        Settings s;
        s.depth = 0.55f;
        s.room = 24.0f;
        s.tail = 0.75f;
        s.decay = 4.5f;
        s.damping = 4800.0f;
        s.motion = 0.55f;
        // routing is set true here and in every Aux Returns preset (44 to 50). Each of these
        // descriptions calls the preset wet-only; the processor writes true as 1.0 to the routing
        // parameter.
        s.routing = true;
        add ("06 - Luminous Chamber Send", s, essentials,
             "Wet-only long chamber for an auxiliary return; leave dry sound on its own track.");
    }
    {
        Settings s;
        s.depth = 0.24f;
        s.room = 12.0f;
        s.spread = 0.8f;
        s.early = 0.35f;
        s.tail = 0.1f;
        // lowfocus appears where descriptions mention focused or centred low end, such as this
        // preset, 28 and 47.
        s.lowfocus = 300.0f;
        s.protect = 0.5f;
        add ("07 - Subtle Mix Dimension", s, essentials,
             "Restrained insert depth for a mix bus; protected transients and focused low end.");
    }
    //==============================================================================
    {
        Settings s;
        s.depth = 0.08f;
        s.room = 5.5f;
        s.absorption = 0.72f;
        s.early = 0.45f;
        s.tail = 0.04f;
        s.decay = 0.45f;
        s.lowcut = 160.0f;
        s.lowfocus = 250.0f;
        s.air = 0.15f;
        // High protect with a very low depth keeps the lead's attacks forward, as the description
        // asks.
        s.protect = 0.8f;
        add ("08 - Lead Vocal Front", s, vocals,
             "Keep a dry lead forward; soft reflections add a small sense of room.");
    }
    {
        Settings s;
        s.depth = 0.14f;
        s.room = 4.5f;
        s.spread = 0.2f;
        s.absorption = 0.8f;
        s.early = 0.5f;
        s.tail = 0.0f;
        s.lowcut = 190.0f;
        s.width = 0.75f;
        s.air = 0.18f;
        // One of the highest protect values in the table, alongside 22; only 16 goes higher.
        s.protect = 0.88f;
        add ("09 - Rap Vocal Anchor", s, vocals,
             "Compact, centred rap vocal placement; early-only room with firm attack protection.");
    }
    {
        Settings s;
        s.depth = 0.32f;
        s.room = 7.5f;
        s.early = 0.65f;
        s.tail = 0.18f;
        s.decay = 0.85f;
        s.damping = 5800.0f;
        s.lowcut = 150.0f;
        s.protect = 0.7f;
        add ("10 - Pop Vocal Midstage", s, vocals,
             "Place a lead slightly inside the arrangement; clear attacks and a short warm tail.");
    }
    {
        Settings s;
        s.depth = 0.65f;
        s.room = 11.0f;
        s.spread = 0.75f;
        s.absorption = 0.6f;
        // A high early level with a fairly short tail leans the wet sound on reflections rather
        // than decay.
        s.early = 0.95f;
        s.tail = 0.3f;
        s.decay = 1.3f;
        s.lowcut = 180.0f;
        s.width = 1.2f;
        s.air = 0.7f;
        add ("11 - Backing Vocal Row", s, vocals,
             "Move backing vocals behind the lead with softer direct sound and broader wet space.");
    }
    {
        Settings s;
        s.depth = 0.52f;
        s.room = 6.5f;
        s.spread = 0.35f;
        s.absorption = 0.68f;
        s.early = 0.8f;
        s.tail = 0.06f;
        s.decay = 0.5f;
        s.lowcut = 200.0f;
        s.air = 0.5f;
        s.protect = 0.55f;
        add ("12 - Vocal Doubles Tuck", s, vocals,
             "Tuck double tracks behind the lead without a long tail; keep the source pair narrow.");
    }
    {
        Settings s;
        s.depth = 0.25f;
        s.room = 6.0f;
        s.absorption = 0.75f;
        s.early = 0.6f;
        s.tail = 0.2f;
        s.decay = 0.9f;
        // A lower damping value than the neighbouring vocal presets, matching the description's
        // dark tail.
        s.damping = 3400.0f;
        s.lowcut = 170.0f;
        s.air = 0.6f;
        s.protect = 0.15f;
        add ("13 - Whisper In The Room", s, vocals,
             "Soft close room for whispered or breathy parts; dark tail avoids excessive hiss.");
    }
    {
        Settings s;
        s.depth = 0.78f;
        s.room = 18.0f;
        s.spread = 0.9f;
        s.tail = 0.4f;
        s.decay = 2.2f;
        s.damping = 5000.0f;
        s.lowcut = 160.0f;
        s.width = 1.25f;
        s.lowfocus = 280.0f;
        s.air = 0.75f;
        add ("14 - Choir Back Wall", s, vocals,
             "Broad choir behind the ensemble; distant source, diffuse tail, controlled low end.");
    }
    {
        Settings s;
        s.depth = 0.18f;
        s.room = 4.5f;
        s.spread = 0.15f;
        s.absorption = 0.82f;
        s.early = 0.35f;
        s.tail = 0.0f;
        s.lowcut = 140.0f;
        s.width = 0.6f;
        s.air = 0.2f;
        s.protect = 0.8f;
        add ("15 - Spoken Word Room", s, vocals,
             "Natural small-room context for narration; no diffuse tail to obscure intelligibility.");
    }
    //==============================================================================
    {
        Settings s;
        s.depth = 0.12f;
        s.room = 4.0f;
        s.spread = 0.1f;
        s.absorption = 0.7f;
        s.early = 0.4f;
        s.tail = 0.0f;
        // This is the highest lowcut in the table, and lowfocus 400 is likewise the highest. The
        // description links both to keeping the kick's fundamental direct.
        s.lowcut = 280.0f;
        s.width = 0.5f;
        s.lowfocus = 400.0f;
        // The highest protect value in the table.
        s.protect = 0.9f;
        add ("16 - Kick Room Edge", s, drums,
             "A small early-only space around a kick; high wet cut leaves the fundamental direct.");
    }
    {
        Settings s;
        s.depth = 0.33f;
        s.room = 5.5f;
        s.early = 0.95f;
        s.tail = 0.2f;
        s.decay = 0.42f;
        s.damping = 6200.0f;
        s.lowcut = 160.0f;
        s.protect = 0.82f;
        add ("17 - Snare Small Studio", s, drums,
             "Compact snare room with a short tail; preserve the hit and add body behind it.");
    }
    {
        Settings s;
        s.depth = 0.65f;
        s.room = 12.0f;
        s.absorption = 0.42f;
        // early goes above 1.0 here and in 23, 40, 46 and 49, while 43 sets exactly 1.0. The field
        // is therefore not limited to a 0 to 1 fraction in this table.
        s.early = 1.05f;
        s.tail = 0.3f;
        s.decay = 1.05f;
        s.lowcut = 180.0f;
        s.air = 0.45f;
        s.protect = 0.68f;
        add ("18 - Snare Back Of Room", s, drums,
             "Push an accent snare into a larger room; useful when the backbeat should feel farther away.");
    }
    {
        Settings s;
        s.depth = 0.4f;
        s.room = 8.0f;
        s.spread = 0.65f;
        s.early = 0.8f;
        s.tail = 0.26f;
        s.decay = 0.8f;
        s.damping = 4500.0f;
        s.lowcut = 120.0f;
        s.lowfocus = 250.0f;
        s.protect = 0.7f;
        add ("19 - Toms In A Room", s, drums,
             "Medium room around tom fills; moderate width and a dark, short decay.");
    }
    {
        Settings s;
        s.depth = 0.56f;
        s.room = 9.0f;
        s.spread = 0.85f;
        s.absorption = 0.7f;
        s.early = 0.55f;
        s.tail = 0.06f;
        s.decay = 0.6f;
        s.damping = 4200.0f;
        s.lowcut = 260.0f;
        s.air = 0.65f;
        s.protect = 0.55f;
        add ("20 - Overheads Behind Kit", s, drums,
             "Move overheads behind close mics; dark early reflections avoid adding splashy decay.");
    }
    {
        Settings s;
        s.depth = 0.38f;
        s.room = 6.0f;
        // The only preset that sets pan. Its description reads the positive value as an offset to
        // the right.
        s.pan = 0.22f;
        s.spread = 0.3f;
        s.absorption = 0.6f;
        s.early = 0.75f;
        s.tail = 0.12f;
        s.decay = 0.55f;
        s.lowcut = 220.0f;
        s.protect = 0.65f;
        add ("21 - Percussion Side Room", s, drums,
             "Offset percussion slightly to the right in a short room; a placement choice, not widening.");
    }
    {
        Settings s;
        s.depth = 0.22f;
        s.room = 7.0f;
        s.early = 0.6f;
        s.tail = 0.12f;
        s.decay = 0.65f;
        s.lowcut = 200.0f;
        s.lowfocus = 320.0f;
        s.protect = 0.88f;
        // mix is set only here, in 37 and in 43. The description quotes 0.45 as 45%.
        s.mix = 0.45f;
        add ("22 - Drum Bus Glue", s, drums,
             "Blend a restrained common room into the drum bus; only 45% placement and strong attack protection.");
    }
    {
        Settings s;
        s.depth = 0.82f;
        s.room = 8.0f;
        s.absorption = 0.86f;
        s.early = 1.1f;
        s.tail = 0.2f;
        s.decay = 0.75f;
        // The lowest damping value in the table, giving the dark character the description names.
        s.damping = 2300.0f;
        s.lowcut = 150.0f;
        s.width = 0.65f;
        s.air = 0.95f;
        // Low protect lets the distant layer soften attacks, unlike the other drum presets around
        // it.
        s.protect = 0.2f;
        add ("23 - LoFi Drum Distance", s, drums,
             "A deliberately dark, distant kit layer; suitable for a contrasting section or parallel texture.");
    }
    //==============================================================================
    {
        Settings s;
        s.depth = 0.22f;
        s.room = 5.5f;
        s.spread = 0.4f;
        s.early = 0.55f;
        s.tail = 0.1f;
        s.decay = 0.65f;
        s.damping = 5500.0f;
        s.lowcut = 170.0f;
        s.protect = 0.75f;
        add ("24 - Acoustic Guitar Chair", s, guitarsAndKeys,
             "Seat a picked acoustic in a small room; keep pick attacks and low mids clean.");
    }
    {
        Settings s;
        // depth is not set, so this preset keeps the default depth. Likewise, 27, 28 and 43 keep
        // the default room.
        s.room = 7.0f;
        s.absorption = 0.7f;
        s.early = 0.65f;
        s.tail = 0.2f;
        s.decay = 1.0f;
        s.damping = 3800.0f;
        s.lowcut = 140.0f;
        s.protect = 0.55f;
        add ("25 - Fingerstyle Warm Room", s, guitarsAndKeys,
             "A soft room behind fingerstyle guitar; gentle depth without a bright tail.");
    }
    {
        Settings s;
        s.depth = 0.43f;
        s.room = 9.0f;
        s.spread = 0.4f;
        s.early = 0.8f;
        // tail is left at its default here, as it is in 32.
        s.decay = 1.15f;
        s.damping = 5200.0f;
        s.lowcut = 180.0f;
        s.protect = 0.5f;
        add ("26 - Clean Guitar Midstage", s, guitarsAndKeys,
             "Place a clean electric guitar in the middle distance with a controlled room decay.");
    }
    {
        Settings s;
        s.depth = 0.62f;
        s.spread = 0.65f;
        s.absorption = 0.74f;
        s.early = 0.7f;
        s.tail = 0.07f;
        s.decay = 0.55f;
        s.lowcut = 240.0f;
        s.air = 0.7f;
        s.protect = 0.65f;
        add ("27 - Rhythm Guitar Backline", s, guitarsAndKeys,
             "Push dense rhythm guitars behind the vocal; early-led, dark and low in tail energy.");
    }
    {
        Settings s;
        s.depth = 0.35f;
        s.spread = 0.75f;
        s.early = 0.75f;
        s.tail = 0.24f;
        s.decay = 1.35f;
        s.damping = 6200.0f;
        s.lowcut = 100.0f;
        s.lowfocus = 280.0f;
        s.protect = 0.65f;
        add ("28 - Piano Small Stage", s, guitarsAndKeys,
             "A modest stage around stereo piano; preserve attacks and centre the bass.");
    }
    {
        Settings s;
        s.depth = 0.15f;
        s.room = 5.0f;
        s.spread = 0.45f;
        s.absorption = 0.8f;
        s.early = 0.45f;
        s.tail = 0.16f;
        s.decay = 0.9f;
        s.damping = 3100.0f;
        s.lowcut = 120.0f;
        s.width = 0.85f;
        add ("29 - Felt Piano Intimate", s, guitarsAndKeys,
             "Close, dark room for felt piano; softer reflections and restrained stereo spread.");
    }
    {
        Settings s;
        s.depth = 0.4f;
        s.room = 11.0f;
        s.early = 0.6f;
        s.tail = 0.33f;
        s.decay = 1.65f;
        s.damping = 4200.0f;
        s.lowcut = 150.0f;
        s.lowfocus = 250.0f;
        // motion is set only in 06, 30, 31, 41, 48 and 50. All other presets keep its default.
        s.motion = 0.3f;
        add ("30 - Electric Piano Lounge", s, guitarsAndKeys,
             "Warm medium room for electric piano; mild field motion enriches sustained chords.");
    }
    {
        Settings s;
        s.depth = 0.8f;
        s.room = 22.0f;
        s.spread = 0.9f;
        s.early = 0.7f;
        s.tail = 0.6f;
        s.decay = 3.6f;
        s.damping = 3700.0f;
        s.lowcut = 200.0f;
        s.width = 1.3f;
        s.air = 0.8f;
        s.protect = 0.1f;
        s.motion = 0.5f;
        add ("31 - Synth Pad Horizon", s, guitarsAndKeys,
             "Send a pad toward the back of a wide space; long dark tail and slow motion.");
    }
    //==============================================================================
    {
        Settings s;
        s.depth = 0.25f;
        // Every ensemble preset (32 to 37) uses room 15, and all but 37 use decay 1.65.
        // Instruments placed with them thus share one space and differ mainly in depth, spread,
        // early, tail and air.
        s.room = 15.0f;
        s.spread = 0.75f;
        s.early = 0.7f;
        s.decay = 1.65f;
        s.lowcut = 130.0f;
        s.air = 0.25f;
        s.protect = 0.5f;
        add ("32 - Strings Front Desks", s, ensemble,
             "Nearer string desks with a moderate hall cue; retain definition of bow attacks.");
    }
    {
        Settings s;
        s.depth = 0.64f;
        // Compared with 32, this preset raises depth, early and air and adds a tail, moving the
        // same desks farther back.
        s.room = 15.0f;
        s.spread = 0.8f;
        s.early = 0.9f;
        s.tail = 0.3f;
        s.decay = 1.65f;
        s.lowcut = 130.0f;
        s.air = 0.65f;
        add ("33 - Strings Rear Desks", s, ensemble,
             "Rear string desks in the same 15 m room; more distance and softer direct sound.");
    }
    {
        Settings s;
        s.depth = 0.45f;
        s.room = 15.0f;
        s.spread = 0.4f;
        s.absorption = 0.58f;
        s.early = 0.75f;
        s.tail = 0.23f;
        s.decay = 1.65f;
        s.lowcut = 130.0f;
        s.width = 0.9f;
        s.air = 0.45f;
        add ("34 - Woodwinds Midstage", s, ensemble,
             "Middle-stage woodwinds with restrained width and a soft supporting hall tail.");
    }
    {
        Settings s;
        s.depth = 0.72f;
        s.room = 15.0f;
        s.spread = 0.7f;
        s.early = 0.9f;
        s.tail = 0.28f;
        s.decay = 1.65f;
        s.damping = 5000.0f;
        s.lowcut = 160.0f;
        s.air = 0.75f;
        s.protect = 0.6f;
        add ("35 - Brass Back Row", s, ensemble,
             "Brass behind the ensemble in the same room; soften the distance while retaining accents.");
    }
    {
        Settings s;
        s.depth = 0.12f;
        // The lowest depth and air in the ensemble group put the soloist ahead of the others in
        // the shared room.
        s.room = 15.0f;
        s.spread = 0.2f;
        s.early = 0.4f;
        s.tail = 0.14f;
        s.decay = 1.65f;
        s.lowcut = 120.0f;
        s.width = 0.85f;
        s.air = 0.15f;
        s.protect = 0.65f;
        add ("36 - Soloist In Front", s, ensemble,
             "A solo instrument in front of the 15 m ensemble; lighter reflections and less tail.");
    }
    {
        Settings s;
        s.depth = 0.4f;
        s.room = 15.0f;
        s.spread = 0.8f;
        s.early = 0.65f;
        // A zero tail leaves decay at its default. mix 0.7 blends part of the dry signal back in,
        // for the separate hall return the description mentions.
        s.tail = 0.0f;
        s.lowcut = 140.0f;
        s.lowfocus = 300.0f;
        s.protect = 0.55f;
        s.mix = 0.7f;
        add ("37 - Ensemble Room Only", s, ensemble,
             "Common early-reflection stage with no diffuse tail; useful before a separate hall return.");
    }
    //==============================================================================
    {
        Settings s;
        s.depth = 0.65f;
        s.room = 6.0f;
        s.spread = 0.1f;
        s.absorption = 0.82f;
        s.early = 0.9f;
        s.tail = 0.08f;
        s.decay = 0.4f;
        s.lowcut = 140.0f;
        s.width = 0.65f;
        s.air = 0.65f;
        s.protect = 0.7f;
        add ("38 - Dialogue Across Room", s, post,
             "Move dry dialogue across a furnished room; absorbed walls and a very short tail.");
    }
    {
        Settings s;
        s.depth = 0.16f;
        s.room = 4.0f;
        s.spread = 0.15f;
        s.absorption = 0.75f;
        s.early = 0.45f;
        s.tail = 0.0f;
        s.lowcut = 160.0f;
        s.protect = 0.7f;
        add ("39 - Foley Close Interior", s, post,
             "Close interior context for a dry foley sound; small early-only room.");
    }
    {
        Settings s;
        s.depth = 0.62f;
        s.room = 8.0f;
        s.spread = 0.15f;
        // The lowest absorption here, together with the highest early level (1.2) and a bright
        // damping, gives the harder interior cue.
        s.absorption = 0.22f;
        s.early = 1.2f;
        s.tail = 0.27f;
        s.decay = 1.4f;
        s.damping = 7200.0f;
        s.lowcut = 130.0f;
        s.width = 0.75f;
        s.protect = 0.45f;
        add ("40 - Foley Hallway", s, post,
             "A harder, longer-feeling interior cue for footsteps or props; schematic room, not a corridor model.");
    }
    {
        Settings s;
        // depth 0.94 is the highest in the table, and together with air 1.0 and protect 0.05 these
        // are the table's extremes.
        s.depth = 0.94f;
        s.room = 20.0f;
        s.absorption = 0.85f;
        s.early = 0.95f;
        s.tail = 0.45f;
        s.decay = 2.7f;
        s.damping = 2800.0f;
        s.lowcut = 200.0f;
        s.air = 1.0f;
        s.protect = 0.05f;
        s.motion = 0.35f;
        add ("41 - Distant Soft Texture", s, post,
             "Soften and recess an atmospheric layer; high air perspective and low transient protection.");
    }
    {
        Settings s;
        s.depth = 0.55f;
        s.room = 7.0f;
        // spread and width both at zero produce the mono wet field named in the description.
        s.spread = 0.0f;
        s.absorption = 0.6f;
        s.early = 0.8f;
        s.tail = 0.16f;
        s.decay = 0.7f;
        s.lowcut = 140.0f;
        s.width = 0.0f;
        s.protect = 0.55f;
        add ("42 - Narrow Mono Depth", s, post,
             "Depth with a mono wet field; useful when stereo room width is unwanted.");
    }
    {
        Settings s;
        // room and decay stay at their defaults. early 1.0 with a zero tail and mix 0.5 give the
        // early-only 50% comparison the description names.
        s.depth = 0.5f;
        s.early = 1.0f;
        s.tail = 0.0f;
        s.lowcut = 120.0f;
        s.air = 0.35f;
        s.protect = 0.5f;
        s.mix = 0.5f;
        add ("43 - Early Placement Compare", s, post,
             "Moderate early-only placement at 50% blend; a clear starting point for dry/placed comparison.");
    }
    //==============================================================================
    {
        Settings s;
        s.depth = 0.35f;
        s.room = 5.0f;
        s.early = 0.9f;
        s.tail = 0.28f;
        s.decay = 0.5f;
        s.lowcut = 180.0f;
        s.protect = 0.65f;
        // The first of the wet-only returns, meant to be fed by a send rather than used as an
        // insert.
        s.routing = true;
        add ("44 - Small Room Return", s, auxReturns,
             "Wet-only short room return for shared ambience; dose with the DAW send.");
    }
    {
        Settings s;
        s.depth = 0.45f;
        s.room = 12.0f;
        s.absorption = 0.6f;
        s.early = 0.65f;
        s.tail = 0.65f;
        s.decay = 1.8f;
        s.damping = 4800.0f;
        s.lowcut = 220.0f;
        s.protect = 0.6f;
        s.routing = true;
        add ("45 - Vocal Chamber Return", s, auxReturns,
             "Wet-only warm vocal chamber; rolled-off lows and restrained brightness.");
    }
    {
        Settings s;
        s.depth = 0.5f;
        s.room = 7.0f;
        s.early = 1.1f;
        s.tail = 0.35f;
        s.decay = 0.7f;
        s.damping = 5800.0f;
        s.lowcut = 240.0f;
        s.protect = 0.85f;
        s.routing = true;
        add ("46 - Drum Room Return", s, auxReturns,
             "Wet-only early-led drum room; short decay and strong transient protection.");
    }
    {
        Settings s;
        s.depth = 0.55f;
        s.room = 24.0f;
        s.spread = 0.9f;
        s.early = 0.65f;
        s.tail = 0.8f;
        s.decay = 3.2f;
        s.damping = 5600.0f;
        s.lowcut = 170.0f;
        s.width = 1.3f;
        s.lowfocus = 320.0f;
        s.routing = true;
        add ("47 - Wide Hall Return", s, auxReturns,
             "Wet-only hall for sustained instruments; broad upper field with focused bass.");
    }
    {
        Settings s;
        s.depth = 0.7f;
        // room 28 and decay 5.5 are the largest room and the longest decay in the table.
        s.room = 28.0f;
        s.early = 0.35f;
        s.tail = 0.95f;
        s.decay = 5.5f;
        s.damping = 2400.0f;
        s.lowcut = 260.0f;
        s.air = 0.9f;
        s.protect = 0.1f;
        s.motion = 0.65f;
        s.routing = true;
        add ("48 - Dark Ambient Return", s, auxReturns,
             "Wet-only long, dark field for pads and transitions; high-pass the return to control buildup.");
    }
    {
        Settings s;
        s.depth = 0.48f;
        s.room = 9.0f;
        s.absorption = 0.55f;
        s.early = 1.15f;
        s.tail = 0.0f;
        s.lowcut = 180.0f;
        s.protect = 0.65f;
        s.routing = true;
        add ("49 - Early Reflections Return", s, auxReturns,
             "Wet-only early reflections with no tail; add a shared room without a diffuse decay.");
    }
    {
        Settings s;
        s.depth = 0.4f;
        s.room = 18.0f;
        // The only preset with early at zero. The description pairs it with separate placement
        // inserts for the early part.
        s.early = 0.0f;
        s.tail = 0.85f;
        s.decay = 2.4f;
        s.damping = 5200.0f;
        s.lowcut = 190.0f;
        s.protect = 0.4f;
        s.motion = 0.25f;
        s.routing = true;
        add ("50 - Tail Only Return", s, auxReturns,
             "Wet-only diffuse tail with early level at zero; combine with separate placement inserts.");
    }

    // The array goes back by value, so each call yields its own copy, and the texts in it point at
    // string literals.
    return presets;
}
