#pragma once
// The application's display wiring as a layout: the player (4096-byte
// buffers, 40 of them, on its own thread) feeding the connector, which feeds
// the two 113 x 10 level bars (right and left channel) and the spectrum
// analyser with the application's settings. Shared by the end-to-end test
// and the benchmarks.

namespace displaylayout {

inline constexpr const char* KApplicationDisplays =
    "object TForm\n"
    "  Color = clBtnFace\n"
    "  object AudioPlayer: TKoAudioPlayer\n"
    "    BufferSize = 4096\n    NumBuffers = 40\n    DeviceID = MapperId\n"
    "    CallBackMode = cmThread\n    Output = KoConnector1\n  end\n"
    "  object KoConnector1: TKoConnector\n"
    "    EnterIdle = False\n    Input = AudioPlayer\n"
    "    Level1 = Level1\n    Level2 = Level2\n    Spectrum1 = Spectrum1\n  end\n"
    "  object Level1: TKoLevel\n    Left = 8\n    Top = 8\n    Width = 113\n    Height = 10\n"
    "    BitLength = b16Bit\n    Mode = mStereo\n    Channel = chRight\n    NumPeaks = 2\n    Decay = 3\n  end\n"
    "  object Level2: TKoLevel\n    Left = 8\n    Top = 22\n    Width = 113\n    Height = 10\n"
    "    BitLength = b16Bit\n    Mode = mStereo\n    Channel = chLeft\n    NumPeaks = 2\n    Decay = 3\n  end\n"
    "  object Spectrum1: TKoSpectrum\n    Left = 8\n    Top = 40\n    Width = 194\n    Height = 89\n"
    "    Color = 2368548\n    DrawGrid = True\n    SpotSpace = 0\n    Bar1Color = clLime\n"
    "    Bar2Color = clYellow\n    Inactive1Color = clBlack\n    Inactive2Color = clBlack\n"
    "    Inactive3Color = clBlack\n    ScaleTextColor = clWhite\n    ScaleLineColor = clWhite\n"
    "    Mode = mStereo\n    SampleRate = 8000\n    FFTLength = 64\n    LogAmp = True\n    Kind = skLines\n"
    "    DecayMode = dmUniform\n    Decay = 2\n    PeakDelay = 30\n    PeakSpeed = 1\n  end\n"
    "end\n";


} // namespace displaylayout
