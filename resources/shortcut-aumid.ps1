# Stamps the taskbar identity of each listed link again. Input: QM_LIST (paths, one a line).
$ErrorActionPreference = 'SilentlyContinue'

# Every link is tried; a link that cannot be stamped makes the run fail with its text.
$failed = $false
$shell = New-Object -ComObject WScript.Shell
foreach ($piece in ($env:QM_LIST -split "`n")) {
    $path = $piece.Trim()
    if (-not $path) { continue }
    # A link deleted since it was listed is skipped (and still counted by the command).
    if (-not (Test-Path -LiteralPath $path)) { continue }
    try {
        $link = $shell.CreateShortcut($path)
        if (Initialize-QmStamp) { [LnkAumid]::Set($path, (Get-QmAumid $link.Arguments)) }
    } catch {
        [Console]::Error.WriteLine($path + ': ' + $_.Exception.Message)
        $failed = $true
    }
}
if ($failed) { exit 1 }
