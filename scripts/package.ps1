# Windows build and portable folder, as the Windows workflow runs it:
# configure (Ninja, MSVC, Release, ICU and nlohmann-json from vcpkg), build,
# run the tests, install into a portable folder (program, Qt's libraries by
# windeployqt, ICU, the compiler runtime, assets\, THIRD-PARTY.txt), start
# the folder's program on its own (--check) and zip it.
#
#   powershell -ExecutionPolicy Bypass -File scripts\package.ps1 [-BuildDir build-win-pkg]
#       [-QtDir C:\Qt\6.5.3\msvc2019_64] [-SkipTests]
#
# Works in Windows PowerShell 5.1 (powershell, shipped with Windows) and in
# PowerShell 7 (pwsh). Run it in an x64 developer shell: "x64 Native Tools
# Command Prompt for VS", or a "Developer PowerShell for VS" started for x64
# (its default is x86, against which the x64 Qt does not link), with
# VCPKG_ROOT pointing at a vcpkg checkout and Qt given by -QtDir or
# QT_ROOT_DIR.
param(
    [string]$BuildDir = 'build-win-pkg',
    [string]$QtDir = $env:QT_ROOT_DIR,
    [switch]$SkipTests
)
$ErrorActionPreference = 'Stop'
$Root = Split-Path -Parent $PSScriptRoot
Set-Location $Root

function Invoke-Step([string]$What, [scriptblock]$Block) {
    Write-Host "== $What"
    & $Block
    if ($LASTEXITCODE -ne 0) { throw "$What failed (exit code $LASTEXITCODE)" }
}

if (-not $env:VCPKG_ROOT) { throw 'VCPKG_ROOT is not set: point it at a vcpkg checkout' }
if (-not (Get-Command cl.exe -ErrorAction SilentlyContinue)) {
    throw 'cl.exe is not on PATH: run this in an x64 developer shell ("x64 Native Tools Command Prompt for VS")'
}
# The developer shells say what they build for; the compiler's own banner
# names its target when they do not.
$Arch = $env:VSCMD_ARG_TGT_ARCH
if (-not $Arch) {
    $Banner = (& cmd.exe /c 'cl.exe 2>&1') -join ' '
    if ($Banner -match ' for x64') { $Arch = 'x64' } elseif ($Banner -match ' for (\S+)') { $Arch = $Matches[1] }
}
if ($Arch -ne 'x64') {
    throw ("cl.exe builds for '$Arch', not x64: Qt and vcpkg's x64-windows are 64-bit. Open the " +
        '"x64 Native Tools Command Prompt for VS" (or run Launch-VsDevShell.ps1 -Arch amd64 -HostArch amd64) ' +
        'and start this script there again.')
}
$Triplet = 'x64-windows'
$Config = @(
    '-S', $Root, '-B', $BuildDir, '-G', 'Ninja',
    '-DCMAKE_BUILD_TYPE=Release',
    '-DCMAKE_C_COMPILER=cl', '-DCMAKE_CXX_COMPILER=cl',
    "-DCMAKE_TOOLCHAIN_FILE=$env:VCPKG_ROOT/scripts/buildsystems/vcpkg.cmake",
    "-DVCPKG_MANIFEST_DIR=$Root/packaging/windows",
    "-DVCPKG_TARGET_TRIPLET=$Triplet",
    '-DMF_BUILD_BENCH=OFF'
)
if ($QtDir) { $Config += "-DCMAKE_PREFIX_PATH=$QtDir" }

Invoke-Step 'configure' { cmake @Config }
Invoke-Step 'build' { cmake --build $BuildDir --parallel }

# The tests find Qt through PATH (Qt's bin folder) and ICU beside them or in
# vcpkg's folder.
$VcpkgBin = Join-Path $BuildDir "vcpkg_installed/$Triplet/bin"
$env:PATH = "$VcpkgBin;$env:PATH"
if ($QtDir) { $env:PATH = "$QtDir\bin;$env:PATH" }
if (-not $SkipTests) {
    Invoke-Step 'tests' { ctest --test-dir $BuildDir --output-on-failure --timeout 300 }
}

# The portable folder: everything the program needs, nothing from PATH.
$Dist = Join-Path $BuildDir 'dist/Mirufona'
if (Test-Path $Dist) { Remove-Item -Recurse -Force $Dist }
Invoke-Step 'install' { cmake --install $BuildDir --prefix $Dist }
$Expected = @('Mirufona.exe', 'THIRD-PARTY.txt', 'assets/logo.png', 'assets/app.ico',
    'Qt6Core.dll', 'Qt6Gui.dll', 'Qt6Widgets.dll', 'platforms/qwindows.dll', 'platforms/qoffscreen.dll')
foreach ($f in $Expected) {
    if (-not (Test-Path (Join-Path $Dist $f))) { throw "the portable folder lacks $f" }
}
if (-not (Get-ChildItem $Dist -Filter 'icuuc*.dll')) { throw 'the portable folder lacks ICU' }
# The read-me for the user has a Japanese name; Windows PowerShell 5.1 reads
# a script without a byte order mark in the ANSI code page, so this script
# stays ASCII and looks for the second text file.
if (@(Get-ChildItem $Dist -Filter '*.txt').Count -lt 2) { throw 'the portable folder lacks its read-me' }

# Started with a PATH that holds neither Qt nor vcpkg, and without a data
# folder chosen, as a user starts it. The program is a windowed one: wait
# for it explicitly.
$SavedPath = $env:PATH
$env:PATH = "$env:SystemRoot\System32;$env:SystemRoot"
Remove-Item Env:COLLAB_DATA_DIR, Env:COLLAB_APP_DIR -ErrorAction SilentlyContinue
try {
    $p = Start-Process -FilePath (Join-Path $Dist 'Mirufona.exe') -ArgumentList '--check' `
        -Wait -PassThru -NoNewWindow
} finally {
    $env:PATH = $SavedPath
}
if ($p.ExitCode -ne 0) { throw "Mirufona.exe --check in the portable folder failed ($($p.ExitCode))" }
Write-Host '== the portable folder starts on its own'

Push-Location $BuildDir
try {
    $Packages = Join-Path (Get-Location) 'packages'
    if (Test-Path $Packages) { Remove-Item -Recurse -Force $Packages }
    Invoke-Step 'zip' { cpack -G ZIP -B $Packages }
    # The zip holds the folder Mirufona; its own name carries the version.
    $ZipName = (Select-String -Path 'CMakeCache.txt' -Pattern '^MF_ZIP_NAME:INTERNAL=(.*)$').Matches[0].Groups[1].Value
    Move-Item -Force (Join-Path $Packages 'Mirufona.zip') (Join-Path $Packages "$ZipName.zip")
} finally {
    Pop-Location
}
Get-ChildItem (Join-Path $BuildDir 'packages') -Filter '*.zip' | ForEach-Object { $_.FullName }
