; The Windows installer of Osprane Vovu, built by make-windows.sh with
; makensis. Components: the VST3, the CLAP and the factory presets, into the
; folders Windows hosts search; the licence, THIRD_PARTY.md and the
; uninstaller go into Program Files. Silent with /S.
;
; Defines given by make-windows.sh:
;   VERSION  the product version (x.y.z)
;   STAGE    the staged Windows files (VST3\, CLAP\, Presets\, licences)
;   OUTFILE  the installer to write
;   FILES    the generated list of staged files for the uninstaller
;   ESTIMATED_SIZE_KB  the installed size, for the program list

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include "${FILES}"

!define PRODUCT "Osprane Vovu"
!define COMPANY "Corvain Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define CLAP_DIR "$COMMONFILES64\CLAP"
!define PRESET_DIR "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, a stereo echo by ${COMPANY}, as a VST3 and a CLAP plug-in for 64-bit Windows hosts, with its factory presets.$\r$\n$\r$\nClose your host before you continue, and let it rescan its plug-ins afterwards."
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3 or later."
!define MUI_LICENSEPAGE_BUTTON "&Next >"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The licence lets you use the plug-in freely; it sets conditions only for passing it on. Press Next to continue."
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed. Let your host rescan its plug-ins; it will find the VST3 in Common Files\VST3 and the CLAP in Common Files\CLAP."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ; The plug-ins are 64-bit only. This installer is itself a 64-bit
    ; program, which 32-bit Windows refuses to start; the check asks the
    ; system's own processor architecture as well.
    ${IfNot} ${RunningX64}
    ${OrIf} ${IsNativeIA32}
        MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs 64-bit Windows." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "VST3 plug-in" SecVST3
    SetOutPath "${VST3_BUNDLE}\Contents\x86_64-win"
    File "${STAGE}\VST3\${PRODUCT}.vst3\Contents\x86_64-win\${PRODUCT}.vst3"
SectionEnd

Section "CLAP plug-in" SecCLAP
    SetOutPath "${CLAP_DIR}"
    File "${STAGE}\CLAP\${PRODUCT}.clap"
SectionEnd

Section "Factory presets" SecPresets
    SetOutPath "${PRESET_DIR}"
    File "${STAGE}\Presets\*.vstpreset"
SectionEnd

Section "-Licence and uninstaller"
    SetOutPath "$INSTDIR"
    File "${STAGE}\LICENSE.txt" "${STAGE}\THIRD_PARTY.md"
    SetOutPath "$INSTDIR\licenses"
    File "${STAGE}\licenses\*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${ESTIMATED_SIZE_KB}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVST3} "The VST3 plug-in, into Common Files\VST3."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecCLAP} "The CLAP plug-in, into Common Files\CLAP."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPresets} "The eighteen factory presets, into ProgramData\VST3 Presets, where VST3 hosts list them."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Only the files this installer writes are removed, and a folder only when
; nothing else is left in it.
Section "Uninstall"
    Delete "${VST3_BUNDLE}\Contents\x86_64-win\${PRODUCT}.vst3"
    RMDir "${VST3_BUNDLE}\Contents\x86_64-win"
    RMDir "${VST3_BUNDLE}\Contents"
    RMDir "${VST3_BUNDLE}"
    RMDir "$COMMONFILES64\VST3"
    Delete "${CLAP_DIR}\${PRODUCT}.clap"
    RMDir "${CLAP_DIR}"
    !insertmacro VOVU_DELETE_PRESETS "${PRESET_DIR}"
    RMDir "${PRESET_DIR}"
    RMDir "$APPDATA\VST3 Presets\${COMPANY}"
    RMDir "$APPDATA\VST3 Presets"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD_PARTY.md"
    !insertmacro VOVU_DELETE_LICENCES "$INSTDIR\licenses"
    RMDir "$INSTDIR\licenses"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
