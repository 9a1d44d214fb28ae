# Points every shortcut of one instance at its new icon file and prints the path of each link
# changed. Inputs: QM_ID, QM_ICO.
$ErrorActionPreference = 'SilentlyContinue'

# Every link is tried; a link that cannot be saved makes the run fail with its text.
$failed = $false
$shell = New-Object -ComObject WScript.Shell
$exact = '--launch ' + $env:QM_ID
foreach ($entry in Get-QmLinks) {
    try {
        $path = $entry.File.FullName
        $link = $shell.CreateShortcut($path)
        if ($link.TargetPath -notlike '*quillmora*') { continue }
        $a = $link.Arguments
        if (-not ($a -eq $exact -or $a.StartsWith($exact + ' ', [StringComparison]::OrdinalIgnoreCase))) { continue }
        $link.IconLocation = $env:QM_ICO + ',0'
        $link.Save()
        Set-QmAumid $path (Get-QmAumid $a)
        Write-Output $path
    } catch {
        [Console]::Error.WriteLine($entry.File.FullName + ': ' + $_.Exception.Message)
        $failed = $true
    }
}
if ($failed) { exit 1 }
