#pragma once
// Reading and writing of text layouts: a component with its published
// properties and the components it owns, e.g.
//
//   object MainForm: TMainForm
//     Caption = 'Tunebarn'
//     Bevel.BevelOuter = bvRaised
//     OnCreate = FormCreate
//     object AudioPlayer: TKoAudioPlayer
//       DeviceID = MapperId
//       Output = KoConnector1
//     end
//   end
//
// While a layout is read its components are in csLoading (and csReading
// while their own block is read). Component references are resolved after
// the whole layout is read, then Loaded is called on each component in the
// order they were read, the root first. A component that publishes no Left
// and Top (a non-visual one) keeps them as its design position
// (TComponent::DesignInfo). Event properties bind handlers that
// the root's class registered with TClassBuilder::Method.
//
// Failures raise EReadError "Layout line N: ..." (EClassNotFound for an
// unknown class). A failed read frees the components it created and leaves
// none of them in the root.

#include <string>
#include <string_view>

class TComponent;

// Applies a layout to an existing root, whose class name must be the one the
// layout names. Child components are created with the root as owner.
void ReadComponentResource(TComponent* root, std::string_view text);
// Creates the root the layout names, owned by owner (or by the caller when
// owner is null), and reads the layout into it.
TComponent* ReadComponent(std::string_view text, TComponent* owner);
// The layout of root: its stored properties that differ from their defaults,
// its defined binary data, then its children (owned components without a
// parent, then what GetChildren lists), in a text that reads back to the
// same state.
std::string WriteComponentResource(TComponent* root);
