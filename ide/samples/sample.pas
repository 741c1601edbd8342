unit Sample;

interface

uses SysUtils,Classes;

type
  TCounter=class
  private
    FCount:Integer;
    FName:string;
  public
    procedure Add(Amount:Integer);
    function Describe:string;
  end;

implementation

procedure TCounter.Add(Amount:Integer);
begin
if Amount>0 then begin
FCount:=FCount+Amount;
end else FCount:=0;
end;

function TCounter.Describe:string;
var
  i:Integer;
  s:string;
begin
s:=FName;
for i:=1 to FCount do s:=s+'*';
Result:=s;
end;

end.
