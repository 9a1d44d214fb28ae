# Lists the launcher's instance shortcuts as one compact JSON array of
# {path, name, where, args, icon}.
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8

$shell = New-Object -ComObject WScript.Shell
$found = New-Object System.Collections.ArrayList
foreach ($entry in Get-QmLinks) {
    try {
        $link = $shell.CreateShortcut($entry.File.FullName)
        if ($link.TargetPath -notlike '*quillmora.exe') { continue }
        if ($link.Arguments -notlike '--launch *') { continue }
        [void]$found.Add([ordered]@{
            path = $entry.File.FullName
            name = [IO.Path]::GetFileNameWithoutExtension($entry.File.Name)
            where = $entry.Label
            args = $link.Arguments
            icon = $link.IconLocation
        })
    } catch {}
}
if ($found.Count -eq 0) { Write-Output '[]' } else { Write-Output (ConvertTo-Json -InputObject @($found) -Compress -Depth 3) }
